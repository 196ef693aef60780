// tovalin-epub-shot BOOK.epub PICTURE.png: renders the book's first content file with the HTML
// view's engine (Qt WebEngine, off screen), saves a picture of it and prints the text it shows,
// so a change to the book's XHTML or stylesheet can be seen as a reader would show it.
#include <zip.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>
#include <string>

#include "view/web_view_process.h"

namespace {

// The view's size: a phone held upright.
constexpr int kWidth = 480;
constexpr int kHeight = 760;
// Layout and fonts settle this long after the load ends.
constexpr int kSettleMs = 800;

// Unpacks every entry of the book into dir; false when the book does not open.
bool Unpack(const char* book, const QString& dir) {
    int error = 0;
    zip_t* archive = zip_open(book, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        return false;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        const QString name = QString::fromUtf8(stat.name);
        if (name.contains("..")) {
            continue;
        }
        std::string bytes(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file == nullptr) {
            continue;
        }
        zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
        const QString path = dir + "/" + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(bytes.data(), static_cast<qint64>(bytes.size()));
        }
    }
    zip_close(archive);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tovalin-epub-shot BOOK.epub PICTURE.png\n");
        return 2;
    }
    PrepareWebViewProcess();
    QApplication app(argc, argv);
    WebViewProcessStarted();
    QTemporaryDir dir;
    if (!Unpack(argv[1], dir.path())) {
        std::fprintf(stderr, "tovalin-epub-shot: %s: not a book that opens\n", argv[1]);
        return 1;
    }
    QWebEngineView view;
    view.resize(kWidth, kHeight);
    view.show();
    int status = 1;
    QTimer settle;
    settle.setSingleShot(true);
    QObject::connect(&settle, &QTimer::timeout, [&] {
        view.page()->runJavaScript("document.body.innerText", [&](const QVariant& text) {
            std::printf("%s\n", text.toString().left(400).toUtf8().constData());
            status = view.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
            app.quit();
        });
    });
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) {
        if (!ok) {
            std::fprintf(stderr, "tovalin-epub-shot: the first content file did not load\n");
            app.quit();
            return;
        }
        settle.start(kSettleMs);
    });
    view.load(QUrl::fromLocalFile(dir.path() + "/EPUB/posts-0001.xhtml"));
    app.exec();
    return status;
}
