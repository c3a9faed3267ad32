#include "ui/OneLineText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QValidator>

#include <algorithm>

namespace {

bool becomesSpace(QChar c)
{
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator
           || c == QChar::ParagraphSeparator;
}

// Flattens text and moves `cursor`, a position in it, to the same place in the result.
QString flattenedAt(QStringView text, int* cursor)
{
    QString out;
    out.reserve(text.size());
    const qsizetype at = cursor ? *cursor : -1;
    qsizetype mapped = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i == at)
            mapped = out.size();
        const QChar c = text.at(i);
        if (!becomesSpace(c)) {
            out.append(c);
            continue;
        }
        // CR LF is one line break, so one space.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            ++i;
            if (i == at)
                mapped = out.size() + 1;
        }
        out.append(u' ');
    }
    if (cursor)
        *cursor = int(mapped < 0 ? out.size() : mapped);
    return out;
}

// Every change of a line edit's text passes through its validator, which may rewrite it:
// the one hook that catches typing, pasting, dropping, input methods and setText alike.
class OneLineValidator final : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        if (std::any_of(input.cbegin(), input.cend(), becomesSpace))
            input = flattenedAt(input, &pos);
        return Acceptable;
    }
};

// Gives each line edit the validator as it is polished, before it first shows.
class OneLineFields final : public QObject
{
public:
    explicit OneLineFields(QObject* parent)
        : QObject(parent)
        , m_validator(this)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && !edit->validator())
                edit->setValidator(&m_validator);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    OneLineValidator m_validator;
};

} // namespace

namespace OneLineText {

QString flattened(QStringView text)
{
    return flattenedAt(text, nullptr);
}

void enforce()
{
    static OneLineFields* fields = [] {
        auto* filter = new OneLineFields(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
        return filter;
    }();
    Q_UNUSED(fields);
}

} // namespace OneLineText
