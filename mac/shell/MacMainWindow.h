#pragma once

#include "shell/ContentView.h"

#include <QKeySequence>
#include <QMainWindow>

class QAction;
class QMenu;
class QShortcut;

// The window's one owner of keyboard commands: the File menu's new-item commands and Quit, the
// Go menu, Ctrl+K for the palette, Ctrl+T for the timer, F10 for the menus and the one Escape.
// Menu commands only post requests to the router. Ctrl+K must work from a focused text field,
// which would otherwise claim the keys for itself; Ctrl+Q works from every sheet too.
class MacWindowCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacWindowCommands)

public:
    MacWindowCommands(QMainWindow& window, ContentView& content, MacNavRouter& router);
    ~MacWindowCommands() override;

    QMenu* fileMenu() const { return m_file; }
    QMenu* goMenu() const { return m_go; }
    QAction* action(const QString& title) const;

    static QKeySequence paletteShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_K); }
    static QKeySequence quitShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_Q); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMainWindow& m_window;
    QMenu* m_file;
    QMenu* m_go;
    QShortcut* m_palette;
    QShortcut* m_timer;
    QShortcut* m_escape;
    QShortcut* m_menus;
};

// The application's one window: the menu bar and the root view. Closing it (Quit, the window's
// close button) waits for the answer when typed work would be lost.
class MacMainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacMainWindow)

public:
    explicit MacMainWindow(AppContext context, QWidget* parent = nullptr);
    ~MacMainWindow() override;

    ContentView& contentView() const { return *m_content; }
    MacWindowCommands& commands() const { return *m_commands; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ContentView* m_content;
    MacWindowCommands* m_commands;
    // The user agreed to drop what was typed: the next close goes through.
    bool m_leaving = false;
};
