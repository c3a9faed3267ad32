#pragma once

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// A display of the test's own, on a number the X server picks free, so that the keys a test sends
// go through a real X server as a person's do.
struct OwnDisplay
{
    pid_t server = -1;
    QString xdotool;

    static OwnDisplay& get()
    {
        static OwnDisplay display;
        return display;
    }

    void start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xvfb.isEmpty() || xdotool.isEmpty())
            return;
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return;
        const QByteArray program = QFile::encodeName(xvfb);
        const QByteArray fd = QByteArray::number(pipeEnds[1]);
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            // The display goes with the test, however it ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execl(program.constData(), "Xvfb", "-displayfd", fd.constData(), "-screen", "0",
                  "1400x900x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        QByteArray number;
        char c = 0;
        while (child > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeEnds[0]);
        bool ok = false;
        number.trimmed().toInt(&ok);
        if (!ok) {
            if (child > 0) {
                kill(child, SIGTERM);
                waitpid(child, nullptr, 0);
            }
            return;
        }
        server = child;
        qputenv("DISPLAY", ':' + number.trimmed());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }

    void stop()
    {
        if (server <= 0)
            return;
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        server = -1;
    }

    // The X server's keyboard to a window, as a click on it would bring it.
    bool focus(QWidget* window) const
    {
        return run({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                    QString::number(window->winId())});
    }

    // Runs xdotool with the window taking its events meanwhile.
    bool run(const QStringList& arguments) const
    {
        QProcess tool;
        tool.start(xdotool, arguments);
        if (!tool.waitForStarted())
            return false;
        if (!QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 60000))
            return false;
        return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }
};
