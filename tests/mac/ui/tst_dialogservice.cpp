#include "ScriptedDialogService.h"
#include "TestMain.h"
#include "ui/DialogService.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A screen in miniature: its delete button asks first, and deletes only on a yes.
class DeleteButton final : public QPushButton
{
public:
    DeleteButton(DialogService& dialogs)
        : m_dialogs(dialogs)
    {
        setObjectName(u"deleteButton"_s);
        connect(this, &QPushButton::clicked, this, [this] {
            m_dialogs.confirm(
                this, {u"Delete Client?"_s, u"This can't be undone."_s, u"Delete"_s, {}, true},
                this, [this](bool yes) { yes ? ++deleted : ++kept; });
        });
    }
    int deleted = 0;
    int kept = 0;

private:
    DialogService& m_dialogs;
};

QMessageBox* openBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

class TestDialogService final : public QObject
{
    Q_OBJECT

private slots:
    void scriptedAnswers_data();
    void scriptedAnswers();
    void noAnswerAfterContextIsGone();
    void realConfirmationIsWindowModalAndAnswers();
};

void TestDialogService::scriptedAnswers_data()
{
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("kept");
    QTest::newRow("yes") << QList<bool>{true} << 1 << 0;
    QTest::newRow("no") << QList<bool>{false} << 0 << 1;
    QTest::newRow("nothing queued cancels") << QList<bool>{} << 0 << 1;
}

void TestDialogService::scriptedAnswers()
{
    QFETCH(QList<bool>, answers);
    QFETCH(int, deleted);
    QFETCH(int, kept);
    ScriptedDialogService dialogs;
    for (bool answer : answers)
        dialogs.setNextConfirmation(answer);
    DeleteButton button(dialogs);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTRY_COMPARE(button.deleted + button.kept, 1);
    QCOMPARE(button.deleted, deleted);
    QCOMPARE(button.kept, kept);
    QCOMPARE(dialogs.shown().size(), 1);
    QCOMPARE(dialogs.last()->title, u"Delete Client?"_s);
    QCOMPARE(dialogs.last()->confirm.confirmLabel, u"Delete"_s);
    QVERIFY(dialogs.last()->confirm.destructive);
}

void TestDialogService::noAnswerAfterContextIsGone()
{
    ScriptedDialogService dialogs;
    dialogs.setNextConfirmation(true);
    int answered = 0;
    {
        QObject context;
        dialogs.confirm(nullptr, {u"T"_s, u"X"_s, {}, {}, false}, &context,
                        [&](bool) { ++answered; });
    }
    QObject later;
    int control = 0;
    dialogs.confirm(nullptr, {u"T"_s, u"X"_s, {}, {}, false}, &later, [&](bool) { ++control; });
    QTRY_COMPARE(control, 1);
    QCOMPARE(answered, 0);
}

void TestDialogService::realConfirmationIsWindowModalAndAnswers()
{
    QtDialogService dialogs;
    QWidget window;
    window.resize(400, 300);
    window.show();
    DeleteButton button(dialogs);
    button.setParent(&window);
    button.show();

    QTest::mouseClick(&button, Qt::LeftButton);
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = openBox()) != nullptr);
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->text(), u"This can't be undone."_s);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    // A destructive question defaults to the safe answer.
    QCOMPARE(box->defaultButton()->text(), u"Cancel"_s);
    QPushButton* confirm = nullptr;
    for (QAbstractButton* candidate : box->buttons()) {
        if (candidate->text() == u"Delete"_s)
            confirm = qobject_cast<QPushButton*>(candidate);
    }
    QVERIFY(confirm);
    confirm->click();
    QTRY_COMPARE(button.deleted, 1);
    QCOMPARE(button.kept, 0);
    QTRY_VERIFY(!openBox());
}

WORKLOOM_TEST_MAIN(TestDialogService)
#include "tst_dialogservice.moc"
