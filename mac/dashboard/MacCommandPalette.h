#pragma once

#include <QWidget>

class DashMotion;
class PaletteModel;
class PaletteRowWidget;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The command palette over the whole window: a dimmed backdrop, the search panel near the
// top, the grouped rows and the keys (arrows move, Return runs the row). Escape reaches it
// through the window's one Escape dispatcher; closing is asked for with closeRequested().
class MacCommandPalette final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacCommandPalette)

public:
    static constexpr int panelWidth = 600;
    static constexpr int panelTop = 110;
    static constexpr int listMaxHeight = 380;

    explicit MacCommandPalette(PaletteModel& model, QWidget* parent = nullptr);
    ~MacCommandPalette() override;

    PaletteModel& model() const { return m_model; }
    QLineEdit* searchField() const { return m_search; }
    QScrollArea* list() const { return m_scroll; }
    QWidget* panel() const { return m_panel; }
    QList<PaletteRowWidget*> rowWidgets() const { return m_rows; }
    // The fade in as the palette comes on screen: 0 to 1.
    qreal appearProgress() const;

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildRows();
    void applySelection();

    PaletteModel& m_model;
    QWidget* m_panel;
    QLineEdit* m_search;
    QScrollArea* m_scroll;
    QWidget* m_listContent;
    QVBoxLayout* m_listLayout;
    QWidget* m_empty;
    QLabel* m_emptyText;
    QList<PaletteRowWidget*> m_rows;
    QGraphicsOpacityEffect* m_fadeEffect;
    DashMotion* m_fade;
};

// One palette row: icon, title, optional subtitle and, when selected, the return glyph.
class PaletteRowWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaletteRowWidget)

public:
    PaletteRowWidget(int index, const QString& icon, const QString& title, const QString& subtitle,
                     QWidget* parent = nullptr);
    ~PaletteRowWidget() override;

    int index() const { return m_index; }
    QString title() const { return m_title; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

signals:
    void hovered(int index);
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_index;
    QString m_icon;
    QString m_title;
    QString m_subtitle;
    bool m_selected = false;
};
