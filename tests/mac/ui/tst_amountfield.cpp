// Fields of amounts, rates and hours: one reading of what a person writes, and a field that
// takes only what it can read and says beside it what it cannot.
#include "TestMain.h"

#include "models/NumberFormat.h"
#include "ui/AmountField.h"

#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The rule written out as a pattern, apart from the reader: an optional symbol, then a whole
// part of plain digits or of a first group of one to three not opening with zero and groups
// of three after commas, then an optional point with up to two digits; or a point and one or
// two digits alone. Spaces and tabs around.
std::optional<double> oracle(const QString& text)
{
    static const QRegularExpression shape(
        u"\\A[ \\t]*(?:£[ \\t]*)?((?:[0-9]+|[1-9][0-9]{0,2}(?:,[0-9]{3})+)(?:\\.[0-9]{0,2})?"
        u"|\\.[0-9]{1,2})[ \\t]*\\z"_s);
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString number = match.captured(1).remove(u',');
    if (number.startsWith(u'.'))
        number.prepend(u'0');
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? value : std::numeric_limits<double>::infinity();
}

struct Field
{
    QWidget window;
    QLineEdit* edit = nullptr;
    QLabel* notice = nullptr;

    Field()
    {
        auto* column = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        edit->setObjectName(u"amountLineEdit"_s);
        column->addWidget(edit);
        notice = AmountField::attach(edit, u"£"_s)->notice();
        column->addWidget(notice);
        column->addWidget(new QLineEdit(&window)); // somewhere for the focus to go
        window.show();
        edit->setFocus();
    }
};

} // namespace

class TestAmountField : public QObject
{
    Q_OBJECT

private slots:
    // Generated texts over the characters an amount is written with, and some it is not: the
    // reader agrees with the pattern on every one, and every readable text could be typed, each
    // key of it taken.
    void readsAsThePatternSays()
    {
        QRandomGenerator random(90);
        const QString alphabet = u"0123456789,,..£ a-e"_s;
        for (int round = 0; round < 20000; ++round) {
            QString text;
            const int length = random.bounded(9);
            for (int i = 0; i < length; ++i)
                text += alphabet.at(random.bounded(alphabet.size()));
            const std::optional<double> expected = oracle(text);
            const std::optional<double> read = NumberFormat::readAmount(text, u"£");
            QVERIFY2(read.has_value() == expected.has_value(), qPrintable(text));
            if (expected)
                QCOMPARE(*read, *expected);
            if (expected) {
                for (qsizetype n = 0; n <= text.size(); ++n)
                    QVERIFY2(NumberFormat::mayBecomeAmount(text.first(n), u"£"), qPrintable(text));
            }
        }
    }

    void reads_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("amount");
        const std::optional<double> none;
        QTest::newRow("plain") << u"1250"_s << std::optional(1250.0);
        QTest::newRow("grouped, pence") << u"£1,250.50"_s << std::optional(1250.5);
        QTest::newRow("millions") << u"1,250,000"_s << std::optional(1250000.0);
        QTest::newRow("trailing point") << u"12."_s << std::optional(12.0);
        QTest::newRow("leading point") << u".5"_s << std::optional(0.5);
        QTest::newRow("symbol and space") << u"£ 60"_s << std::optional(60.0);
        QTest::newRow("decimal comma") << u"12,50"_s << none;
        QTest::newRow("group opens with zero") << u"0,250"_s << none;
        QTest::newRow("three decimals") << u"60.000"_s << none;
        QTest::newRow("letters") << u"£abc"_s << none;
        QTest::newRow("exponent") << u"1e3"_s << none;
        QTest::newRow("minus") << u"-5"_s << none;
        QTest::newRow("other digits") << u"١٢"_s << none;
        QTest::newRow("point alone") << u"."_s << none;
        QTest::newRow("symbol alone") << u"£"_s << none;
        QTest::newRow("another symbol") << u"€12"_s << none;
        QTest::newRow("too many digits")
            << QString(400, u'9') << std::optional(std::numeric_limits<double>::infinity());
    }

    void reads()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, amount);
        QCOMPARE(NumberFormat::readAmount(text, u"£"), amount);
    }

    // What typing leaves in the field and what its notice says; Return on text it cannot read
    // says so.
    void typing_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("notice"); // empty: none shows
        const QString refused = AmountField::refusedKeyText();
        QTest::newRow("amount") << u"£1,250.50"_s << u"£1,250.50"_s << QString();
        QTest::newRow("letters refused") << u"£abc"_s << u"£"_s << refused;
        QTest::newRow("second point refused") << u"1.2."_s << u"1.2"_s << refused;
        QTest::newRow("third decimal refused") << u"4.567"_s << u"4.56"_s << refused;
        QTest::newRow("comma after the point refused") << u"4.5,"_s << u"4.5"_s << refused;
        QTest::newRow("refused then read") << u"7x5"_s << u"75"_s << QString();
        QTest::newRow("decimal comma, Return")
            << u"12,50\r"_s << u"12,50"_s << AmountField::unreadableText(u"12,50"_s);
        QTest::newRow("grouped wrongly, Return")
            << u"6,0000\r"_s << u"6,0000"_s << AmountField::unreadableText(u"6,0000"_s);
        QTest::newRow("on the way to a group") << u"1,25"_s << u"1,25"_s << QString();
    }

    void typing()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QString, notice);
        Field field;
        QVERIFY(QTest::qWaitForWindowExposed(&field.window));
        for (const QChar key : keys) {
            if (key == u'\r')
                QTest::keyClick(field.edit, Qt::Key_Return);
            else
                QTest::keyClicks(field.edit, QString(key));
        }
        QCOMPARE(field.edit->text(), text);
        QCOMPARE(field.notice->isVisible(), !notice.isEmpty());
        if (!notice.isEmpty()) {
            QCOMPARE(field.notice->text(), notice);
            QCOMPARE(field.edit->accessibleDescription(), notice);
        }
    }

    // Leaving a field it cannot read says so; mending the text takes the notice away.
    void leavingSaysItAndMendingClearsIt()
    {
        Field field;
        QVERIFY(QTest::qWaitForWindowExposed(&field.window));
        QTest::keyClicks(field.edit, u"12,5"_s);
        QVERIFY(field.notice->isHidden());
        QTest::keyClick(field.edit, Qt::Key_Tab);
        QTRY_VERIFY(!field.edit->hasFocus());
        QVERIFY(field.notice->isVisible());
        QCOMPARE(field.notice->text(), AmountField::unreadableText(u"12,5"_s));
        field.edit->setFocus();
        QTest::keyClick(field.edit, Qt::Key_End);
        QTest::keyClicks(field.edit, u"00"_s);
        QCOMPARE(field.edit->text(), u"12,500"_s);
        QVERIFY(field.notice->isHidden());
        QVERIFY(field.edit->accessibleDescription().isEmpty());
        QCOMPARE(AmountField::of(field.edit)->value(), std::optional(12500.0));
    }
};

WORKLOOM_TEST_MAIN(TestAmountField)
#include "tst_amountfield.moc"
