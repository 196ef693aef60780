// bench-post-memory: the memory the window's view takes for one huge post. A post of MiB of dense
// markup ("<i>x</i>" over and over, the kind whose trees cost most) is written into the view
// through the render sequence, as the window writes a post, in its fixed wrapper; once the page
// is on screen, the peak resident memory (VmHWM) of this process and of every engine process it
// started is read from /proc and summed (each process's own peak, so the sum is an upper bound of
// what they held at once). Prints one table row.
//
//   bench-post-memory [MiB]     (default 64; Xvfb or offscreen)

#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "view/page_bound.h"
#include "view/web_browser.h"
#include "view/web_view_process.h"

namespace {

constexpr int kDefaultMiB = 64;
constexpr int kWaitMs = 120000;

// A field of /proc/<pid>/status in KiB ("VmHWM:  123 kB"); 0 when it is not there.
long StatusKiB(int pid, const char* field) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(static_cast<qsizetype>(std::strlen(field)))
                .trimmed()
                .split(' ')[0]
                .toLong();
        }
    }
    return 0;
}

int ParentOf(int pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray stat = file.readAll();
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, so read past the last.
    const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return rest.size() > 1 ? rest[1].toInt() : 0;
}

// This process and every process below it.
std::vector<int> Family() {
    std::vector<int> family{static_cast<int>(getpid())};
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    bool grew = true;
    while (grew) {
        grew = false;
        for (const QString& entry : entries) {
            bool ok = false;
            const int pid = entry.toInt(&ok);
            if (!ok || std::find(family.begin(), family.end(), pid) != family.end()) {
                continue;
            }
            if (std::find(family.begin(), family.end(), ParentOf(pid)) != family.end()) {
                family.push_back(pid);
                grew = true;
            }
        }
    }
    return family;
}

bool Shows(QWebEnginePage* page, const QString& text) {
    bool done = false;
    bool found = false;
    page->runJavaScript(
        QStringLiteral("document.body && document.body.textContent.indexOf(%1) >= 0")
            .arg("'" + text + "'"),
        QWebEngineScript::ApplicationWorld, [&](const QVariant& result) {
            found = result.toBool();
            done = true;
        });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < kWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    PrepareWebViewProcess();
    QApplication app(argc, argv);
    const int mebibytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultMiB;

    TWebBrowser browser;
    browser.setSize(538, 489);
    browser.show();
    // The engine up with its empty page first, as in the window.
    browser.Navigate(QStringLiteral("about:blank"));
    browser.Document()->write(QStringLiteral("<p>ready</p>"));
    browser.Document()->close();
    QWebEnginePage* page = browser.engineView()->page();
    QElapsedTimer clock;
    clock.start();
    while (!Shows(page, QStringLiteral("ready")) && clock.elapsed() < kWaitMs) {
    }

    QString post = QStringLiteral(
        "<html><body style=\"border:0px;overflow:auto;\"><div style=\"font-size:11px\">");
    const QString block = QStringLiteral("<i>x</i>").repeated(1024);
    const qsizetype blocks = qsizetype{mebibytes} * 1024 * 1024 / block.size();
    post.reserve(post.size() + blocks * block.size() + 32);
    for (qsizetype i = 0; i < blocks; ++i) {
        post += block;
    }
    post += QStringLiteral("</div></body></html>");
    clock.restart();
    browser.Navigate(QStringLiteral("about:blank"));
    browser.Document()->write(post);
    post = QString();  // the window's page text goes once written, as the render step ends
    browser.Document()->close();
    browser.Refresh();
    const QString note = CutPageNote();
    bool shown = false;
    while (!shown && clock.elapsed() < kWaitMs) {
        shown = Shows(page, note) || Shows(page, QStringLiteral("xxxxxxxx"));
    }
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    // Let the engine settle (layout, paint) before the peaks are read.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    long total = 0;
    long self = 0;
    for (const int pid : Family()) {
        const long peak = StatusKiB(pid, "VmHWM:");
        total += peak;
        if (std::getenv("BENCH_VERBOSE") != nullptr) {
            QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
            (void)cmd.open(QIODevice::ReadOnly);
            std::fprintf(stderr, "%d %ld kB peak, %ld kB now, %s\n", pid, peak,
                         StatusKiB(pid, "VmRSS:"),
                         cmd.readAll().replace('\0', ' ').left(120).constData());
        }
        if (pid == static_cast<int>(getpid())) {
            self = peak;
        }
    }
    std::printf(
        "| %d MiB of <i>x</i> | %s | %.1f s | %ld MB | %ld MB |\n", mebibytes,
        shown ? (Shows(page, note) ? "shown cut, with the note" : "shown whole") : "not shown",
        seconds, self * 1024 / 1000000, total * 1024 / 1000000);
    std::fflush(stdout);
    return shown ? 0 : 1;
}
