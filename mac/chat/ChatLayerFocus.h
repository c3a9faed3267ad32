#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// The keyboard focus of a layer over a chat (the invoice preview, its editor): the layer takes
// the focus as it shows and, as it hides with the focus inside, gives it back to the control
// that had it before, such as the card that opened it. A layer opened from another one gives
// it back to that one's opener; an opener gone or disabled meanwhile passes it to the next
// control after it.
class ChatLayerFocus final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatLayerFocus)

public:
    // `part`, if any, is a part of the layer that hides itself as the layer closes (the
    // preview's sheet rejects itself): the focus goes back as soon as either hides. `first`,
    // if any, is the control the layer starts on; else its own choice, else its first Tab stop.
    explicit ChatLayerFocus(QWidget* layer, QWidget* part = nullptr, QWidget* first = nullptr);
    ~ChatLayerFocus() override;

    QWidget* opener() const { return m_opener; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void taken();
    void given();

    QWidget* m_layer;
    QPointer<QWidget> m_part;
    QPointer<QWidget> m_first;
    QPointer<QWidget> m_opener;
};
