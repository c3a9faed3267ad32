#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

// The app's sheet: a dialog shown inside its parent's window rather than in a window of its
// own, centred over a dimmed backdrop that takes every click beside it. While it is open the
// keyboard stays in it (see ModalLayer): Tab cycles through it, the window's shortcuts are off,
// and Escape reaches the dialog, which rejects. The layer goes when the dialog hides, and the
// focus goes back to the control that had it when the sheet opened.
class SheetLayer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SheetLayer)

public:
    static constexpr qreal defaultDim = 0.45;

    // Opens `sheet`, a dialog parented to a widget of the window, as a sheet there over a
    // backdrop of black at `dim`; the dialog keeps working as one (accept, reject, finished).
    // Without a parent it opens as a window.
    static SheetLayer* open(QDialog* sheet, qreal dim = defaultDim);
    // Opens a sheet the app brings up by itself while the user may be typing or reading
    // elsewhere: the keyboard stays where it was, and what the user types goes on landing there,
    // until the user moves into the sheet (Tab, or a click in it); Escape closes it meanwhile.
    // Nothing typed for something else lands in it. Until then only the sheet's top shows, in a
    // corner of the window clear of `keepClear` (the conversation it came from), with no
    // backdrop: what goes on there stays in sight, and the keys and reading order stay there
    // too. Moved into, it opens whole as any sheet.
    static SheetLayer* openUnasked(QDialog* sheet, const QList<QWidget*>& keepClear = {},
                                   qreal dim = defaultDim);
    // How much of an unasked sheet's top shows: its title.
    static constexpr int peekHeight = 52;
    // The sheet `widget` lies in, if it lies in one.
    static SheetLayer* of(const QWidget* widget);

    ~SheetLayer() override;

    QDialog* sheet() const { return qobject_cast<QDialog*>(m_sheet.data()); }
    // The widget the sheet was opened from; the layer goes with it.
    QWidget* anchor() const { return m_anchor; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class KeyWatch;
    SheetLayer(QDialog* sheet, QWidget* window, qreal dim, bool unasked);
    static SheetLayer* openOver(QDialog* sheet, qreal dim, bool unasked);
    // Where an unasked sheet's top shows, in the window's coordinates.
    QRect peekRect(const QSize& sheetSize) const;
    void place();
    void finish();
    void returnFocus();
    // The user moved into a sheet opened unasked: from now on it holds the keyboard.
    void movedIn();
    // While unasked: Escape and Tab typed where the keyboard stayed are the sheet's.
    bool unaskedKey(QObject* watched, QEvent* event);

    // Held as a widget: it is still compared while a dialog is half destroyed.
    QPointer<QWidget> m_sheet;
    QPointer<QWidget> m_anchor;
    // The control that had the focus when the sheet opened.
    QPointer<QWidget> m_opener;
    QWidget* m_window;
    QSize m_wanted;
    qreal m_dim;
    // Opened by the app, not the user: the keyboard is not the sheet's until the user moves in.
    bool m_unasked = false;
    // Watches the application's keys while the sheet is unasked.
    QObject* m_keyWatch = nullptr;
    // What an unasked sheet stays clear of.
    QList<QPointer<QWidget>> m_keepClear;
};

namespace ModalLayer {

// While `layer` is visible, the keyboard of its window stays inside it: no shortcut of the
// window fires (keys reach the focused widget in the layer) and focus that leaves the layer is
// brought back. Layers held later lie above earlier ones.
void holdKeyboard(QWidget* layer);
// Keys that reach the window's shortcuts whatever layer holds the keyboard (quitting).
void letThrough(const QKeySequence& keys);
// The topmost visible layer holding the keyboard of `window`, or none.
QWidget* holding(const QWidget* window);
// Once `layer` has gone, gives the focus back to `opener`, the control that had it when the
// layer opened; when that is no Tab stop (a page that held the focus) or is out of reach,
// to the first named control in `fallback`. Left alone when an action in the layer already put
// the focus somewhere else in the window, or when nothing in reach qualifies.
void returnFocus(const QWidget* layer, QWidget* opener, QWidget* fallback = nullptr);

} // namespace ModalLayer
