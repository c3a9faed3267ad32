#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class CommandCenterModel;
class QLineEdit;
class ShellStores;

// The builders that turn the command centre's plain names into screens: the section page
// (back bar over the section's screen) and the quick-composer card. Names are compared
// exactly, letter case included; an unknown one gives the bar (or header) alone.
namespace MacSectionsV2 {

// The section's own screen; an empty host for sections whose screens come later.
QWidget* makeSectionScreen(const QString& name, ShellStores& stores, CommandCenterModel& model,
                           QWidget* parent);
// The composer of a kind; none for an unknown kind.
QWidget* makeComposer(const QString& kind, ShellStores& stores, CommandCenterModel& model,
                      QWidget* parent);

} // namespace MacSectionsV2

// A full-window section page: the "← Back" bar and a hairline (not for the Studio once its
// screen, which has its own header, has landed) over the section's screen, on the surface colour.
class MacSectionPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacSectionPage)

public:
    MacSectionPage(const QString& name, ShellStores& stores, CommandCenterModel& model,
                   QWidget* parent = nullptr);
    ~MacSectionPage() override;

    QString name() const { return m_name; }
    QWidget* screen() const { return m_screen; }
    bool hasBackBar() const { return m_hasBackBar; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QWidget* m_screen = nullptr;
    bool m_hasBackBar = false;
};

// The floating quick-composer card: "New <kind>", the esc badge and the composer, 580 wide.
class MacComposerCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacComposerCard)

public:
    MacComposerCard(const QString& kind, ShellStores& stores, CommandCenterModel& model,
                    QWidget* parent = nullptr);
    ~MacComposerCard() override;

    QString title() const { return m_title; }
    QWidget* composer() const { return m_composer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QWidget* m_composer = nullptr;
};

// The document quick composer: a title field, and Cancel or Create & Write.
class DocQuickComposer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DocQuickComposer)

public:
    DocQuickComposer(CommandCenterModel& model, QWidget* parent = nullptr);
    ~DocQuickComposer() override;
    QLineEdit* titleField() const { return m_title; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CommandCenterModel& m_model;
    QLineEdit* m_title;
};
