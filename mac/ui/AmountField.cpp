/*
 * Ties a line edit to the amount reader and to a label that explains trouble. The validator and
 * value() read with the same symbol and decimals, which is why setSymbol() writes both copies. A
 * refused key is reported at once, but an unreadable text only when the field loses focus or
 * Return is pressed; from then on the notice follows the typing until the text reads or is blank.
 */
#include "ui/AmountField.h"

#include "models/NumberFormat.h"
#include "ui/MacThemeV2.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>

using namespace Qt::StringLiterals;

namespace {

class AmountValidator final : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override
    {
        if (NumberFormat::readAmount(input, symbol, decimals))
            return Acceptable;
        // Intermediate lets a half-typed amount stand in the field; Invalid makes the line edit
        // refuse the key and emit inputRejected.
        return NumberFormat::mayBecomeAmount(input, symbol, decimals) ? Intermediate : Invalid;
    }

    QString symbol;
    int decimals = NumberFormat::amountDecimals;
};

} // namespace

AmountField::AmountField(QLineEdit* edit, const QString& symbol, int decimals)
    : QObject(edit)
    , m_edit(edit)
    , m_notice(new QLabel(edit->parentWidget()))
    , m_validator(new AmountValidator(this))
    , m_decimals(decimals)
{
    static_cast<AmountValidator*>(m_validator)->decimals = decimals;
    // of() looks the binding up by this name, so the two must match or attach() would bind the
    // same edit twice.
    setObjectName(u"amountField"_s);
    // The edit's name is read once, here, so it has to be set before attach().
    m_notice->setObjectName(edit->objectName() + u"Notice"_s);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setFont(ThemeV2::font(11));
    m_notice->setContentsMargins(0, 0, 0, 6);
    ThemeV2::bindForeground(m_notice, ThemeV2::redText());
    m_notice->hide();
    setSymbol(symbol);
    edit->setValidator(m_validator);
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::inputRejected, this, [this] { say(refusedKeyText()); });
    connect(edit, &QLineEdit::textChanged, this, &AmountField::textChanged);
}

AmountField::~AmountField() = default;

AmountField* AmountField::attach(QLineEdit* edit, const QString& symbol, int decimals)
{
    // An edit already bound takes the new symbol but keeps the decimals of its first call.
    if (AmountField* bound = of(edit)) {
        bound->setSymbol(symbol);
        return bound;
    }
    return new AmountField(edit, symbol, decimals);
}

AmountField* AmountField::of(const QLineEdit* edit)
{
    return edit->findChild<AmountField*>(u"amountField"_s, Qt::FindDirectChildrenOnly);
}

QLabel* AmountField::notice() const
{
    return m_notice;
}

void AmountField::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    static_cast<AmountValidator*>(m_validator)->symbol = symbol;
}

std::optional<double> AmountField::value() const
{
    return NumberFormat::readAmount(m_edit->text(), m_symbol, m_decimals);
}

QString AmountField::refusedKeyText()
{
    return u"An amount takes digits, one decimal point and commas between groups of three, as "
           u"in 1,250.50."_s;
}

QString AmountField::unreadableText(const QString& text)
{
    return u"\u201C"_s + text
           + u"\u201D is not an amount: write digits, one decimal point and commas between "
             u"groups of three, as in 1,250.50."_s;
}

bool AmountField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && m_notice) {
        if (event->type() == QEvent::Hide) {
            // A closed editor says nothing of what it held.
            m_notice->hide();
        } else if (event->type() == QEvent::FocusOut) {
            // Hiding a focused edit also takes its focus; without this check the notice could come
            // back on a closed editor.
            if (m_edit->isVisible())
                sayIfUnreadable();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // QLineEdit holds back returnPressed while its validator finds the text unacceptable,
            // so Return is caught as a key press.
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                sayIfUnreadable();
        }
    }
    return QObject::eventFilter(watched, event);
}

void AmountField::say(const QString& text)
{
    if (!m_notice)
        return;
    m_notice->setText(text);
    m_notice->show();
    m_edit->setAccessibleDescription(text);
}

bool AmountField::blank() const
{
    // The symbol alone is no value yet.
    const QString text = m_edit->text().trimmed();
    return text.isEmpty() || text == m_symbol;
}

void AmountField::sayIfUnreadable()
{
    if (!blank() && !value())
        say(unreadableText(m_edit->text()));
}

void AmountField::textChanged()
{
    if (!m_notice)
        return;
    // A refused letter after "12" leaves the text unchanged, so its notice stays; typing 3 then
    // gives "123", which reads, and clears it.
    if (blank() || value()) {
        // isHidden() tells whether the label itself was hidden, even while its window is not on
        // screen.
        if (!m_notice->isHidden()) {
            m_notice->hide();
            m_edit->setAccessibleDescription(QString());
        }
    } else if (!m_notice->isHidden()) {
        // Once said, the notice follows the text until it reads.
        sayIfUnreadable();
    }
}
