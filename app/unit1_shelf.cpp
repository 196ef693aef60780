// The library in the main window: Ctrl+L and the library button open the library window, the
// address box's drop-down lists the stored topics, and followed topics are refreshed once the
// face is painted.
#include <QImage>
#include <QString>
#include <QTimer>
#include <cstdio>

#include "app/reading.h"
#include "app/shelf.h"
#include "app/shelf_tasks.h"
#include "app/stored_topic_read.h"
#include "app/unit1.h"
#include "library/library.h"
#include "library/library_file.h"

namespace {

// In the header, between the minimise button and the (hidden) hover pictures: it covers none of
// the face's controls.
constexpr QRect kLibraryButton(483, 21, 40, 40);

QImage LibraryArt(const char* name) {
    return QImage(QStringLiteral(":/art/") + QLatin1String(name));
}

}  // namespace

void TForm1::ConnectShelf() {
    btn_library = new TNewImage(this);
    btn_library->setGeometry(kLibraryButton);
    btn_library->setObjectName(QStringLiteral("btn_library"));
    btn_library->setPicture(LibraryArt("library_normal.png"));
    btn_library->setCursor(Qt::PointingHandCursor);
    btn_library->setToolTip(QString::fromUtf8("书架（Ctrl+L）"));
    btn_library->setAccessibleName(QString::fromUtf8("书架"));
    btn_library->setAccessibleDescription(
        QString::fromUtf8("打开书架：保存的话题、搜索、关注（Ctrl+L）"));
    btn_library->OnMouseEnter = [this](QObject*) {
        btn_library->setPicture(LibraryArt("library_over.png"));
    };
    btn_library->OnMouseLeave = [this](QObject*) {
        btn_library->setPicture(LibraryArt("library_normal.png"));
    };
    btn_library->show();

    TShelfSetup setup;
    setup.LibraryPath = LibraryPath("");
    setup.Face = this;
    setup.OpenAddress = [this](const QString& address) { OpenTopic(address); };
    setup.Say = [this](const QString& text) {
        lbl_status->setText(text);
        if (!qEnvironmentVariableIsEmpty("TOVALIN_STATUS_ECHO")) {
            std::fprintf(stderr, "status: %s\n", text.toUtf8().constData());
            std::fflush(stderr);
        }
    };
    // A topic or a search hit opens from the store at once, at the post asked for (the library
    // counts the opening post as 0, the window as -1), then refreshes by its new pages.
    setup.Open = [this](std::int64_t id, std::int64_t post) {
        OpenStoredTopic(id, WindowPostIndex(post));
        raise();
        activateWindow();
    };
    Shelf = new TShelf(std::move(setup), this);
    btn_library->OnClick = [this](QObject*) { Shelf->ShowWindow(); };
    windowKeys_->OnLibrary = [this] { Shelf->ShowWindow(); };
}
