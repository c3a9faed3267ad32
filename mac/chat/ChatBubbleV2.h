#pragma once

#include "models/AssistantRecords.h"

#include <QElapsedTimer>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include <memory>

class QLabel;
class QPainter;
class QTextDocument;
class QTimer;

// The geometry and painting of one chat message, shared by the bubble widget and by list
// delegates that paint many messages without a widget each.
namespace ChatBubblePaint {

constexpr qreal fontSize = 13;
constexpr qreal lineSpacing = 3;
constexpr qreal horizontalPadding = 14;
constexpr qreal verticalPadding = 10;
constexpr qreal rowSpacing = 10;
constexpr qreal minimumSpacer = 60;
constexpr qreal avatarSize = 16;
constexpr qreal avatarBottomPadding = 4;
// How far the avatar's glow reaches past the avatar: room a row keeps on its leading side.
constexpr qreal avatarGlowReach = 6;
constexpr qreal largeRadius = 16;
constexpr qreal smallRadius = 5;

struct Geometry
{
    QRectF bubble;
    QRectF text;
    // Empty for the user's messages.
    QRectF avatar;
    int height = 0;
};

// The rich text of a message; its colour comes from the painter's palette (textColor), its
// links' from linkColor.
QString documentHtml(const QString& content, const QColor& linkColor);
// text1 for the user, text2 for the assistant, in the widget's appearance.
QColor textColor(bool isUser, const QWidget* widget);
// The links' colour in the widget's appearance: a message's rich text holds it, so text made
// in one appearance is made again in the other.
QColor linkColor(const QWidget* widget);
// A document laid out like the bubble's text (font, line spacing, no margin).
void prepareDocument(QTextDocument& document, const QString& html);
// The same for a message's own text, quicker where it has no markup.
void prepareMessageDocument(QTextDocument& document, const QString& content,
                            const QColor& linkColor);
// Lays a message out in a row of the given width; the document is left wrapped to the text
// width unless only the measure is wanted.
Geometry layout(QTextDocument& document, bool isUser, int rowWidth, bool wrapToText = true);

// The lines of a laid-out document: the widest natural width, whether any paragraph runs over
// more than one line, and whether a line broke for want of room (not at a typed newline).
struct Lines
{
    qreal widest = 0;
    bool multiline = false;
    bool wrapped = false;
};
Lines lines(const QTextDocument& document);

// One document reused for measuring many messages: setting a document up costs about as much
// as laying a short message out, and lists measure every row before their first paint.
class Measurer
{
public:
    Measurer();
    ~Measurer();
    Measurer(const Measurer&) = delete;
    Measurer& operator=(const Measurer&) = delete;

    // The message's text in the shared document, laid out as prepareMessageDocument does.
    QTextDocument& prepare(const QString& content);

private:
    std::unique_ptr<QTextDocument> m_document;
};

// The outline with the small corner towards the speaker.
QPainterPath bubblePath(const QRectF& rect, bool isUser);
void paintBubble(QPainter& painter, const QRectF& rect, bool isUser, const QWidget* widget);
void paintAvatar(QPainter& painter, const QRectF& rect, const QWidget* widget);

// The app's own account under an assistant's reply (ChatMessage::account), in one quiet style
// of its own, beneath the bubble and its card: the last thing read.
constexpr qreal accountFontSize = 11;
constexpr qreal accountGap = 6;
QFont accountFont();
QColor accountColor(const QWidget* widget);
// The account's height wrapped to that width; 0 for none.
qreal accountHeight(const QString& account, qreal width);
void paintAccount(QPainter& painter, const QRectF& rect, const QString& account,
                  const QWidget* widget);

} // namespace ChatBubblePaint

// One message of a chat: the user's on the right, the assistant's on the left beside a small
// glowing avatar. Shows inline markdown; the text can be selected and copied. Only web and
// mail links open.
class ChatBubbleV2 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatBubbleV2)

public:
    explicit ChatBubbleV2(QWidget* parent = nullptr);
    explicit ChatBubbleV2(const ChatMessage& message, QWidget* parent = nullptr);
    ~ChatBubbleV2() override;

    const ChatMessage& message() const { return m_message; }
    void setMessage(const ChatMessage& message);

    // Where the parts sit at the current width, for hosts and tests.
    ChatBubblePaint::Geometry geometryForWidth(int width) const;
    QLabel* textLabel() const { return m_label; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A web or mail link in the text was activated; it has been handed to the system.
    void linkOpened(const QUrl& url);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void render();
    // The label's rich text in the appearance the bubble is drawn in.
    void writeText();
    void placeLabel();
    void openLink(const QString& link);

    ChatMessage m_message;
    QLabel* m_label;
    QString m_html;
};

// Three small dots that pulse one after another while a reply is awaited.
class ThinkingDotsV2 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThinkingDotsV2)

public:
    static constexpr qreal dotSize = 4;
    static constexpr qreal dotGap = 3;
    static constexpr qreal halfCycleSeconds = 0.5;
    static constexpr qreal staggerSeconds = 0.16;
    static constexpr qreal dimOpacity = 0.25;

    explicit ThinkingDotsV2(QWidget* parent = nullptr);
    ~ThinkingDotsV2() override;

    // False until first shown; a newly shown row starts again from false.
    bool phase() const { return m_phase; }
    // The opacity of dot index (0 to 2) now, and at a time since the phase turned true.
    qreal dotOpacity(int index) const;
    static qreal dotOpacityAt(int index, qreal secondsSincePhase);
    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool m_phase = false;
    QElapsedTimer m_clock;
    QTimer* m_timer;
};
