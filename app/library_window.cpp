/*
 * Lists the library's stored topics in a table and shows search hits over their posts in a second
 * page of a stack. From either page the reader can open, follow, refresh, remove or export a
 * topic. Every library access is a job given to TShelfTasks::Run, whose answer comes back through
 * TShelfTasks::Reply. Serial counters drop the answers of reloads and searches that a newer one
 * has overtaken. Refreshes go through a TRefreshQueue whose callbacks drive the progress bar, the
 * marked_ set of topics that gained posts, and a final Reload. Selected() maps the table's current
 * row to topics_ by index, so Fill keeps the rows and topics_ in the same order.
 */
#include "app/library_window.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "app/dialogs.h"
#include "app/search_highlight.h"
#include "app/shelf_tasks.h"
#include "export/epub/epub_book.h"
#include "export/output_file.h"
#include "export/topic_export.h"
#include "library/library_pictures.h"

namespace {

// Typing pauses this long before the library is searched: one search per word, not per key.
constexpr int kSearchDelayMs = 250;
constexpr QSize kFirstSize(820, 520);

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Seconds are read as Unix time and shown in local time to the minute; a missing time shows a
// dash.
QString When(const std::optional<std::int64_t>& seconds) {
    if (!seconds) {
        return QStringLiteral("—");
    }
    return QDateTime::fromSecsSinceEpoch(*seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString TitleOf(const TStoredTopic& topic) {
    // A topic stored without a title is listed by its address.
    return topic.Title.empty() ? FromUtf8(topic.Url) : FromUtf8(topic.Title);
}

// The file name extension of each export format.
QString Extension(TExportFormat format) {
    switch (format) {
        case TExportFormat::Html:
            return QStringLiteral("html");
        case TExportFormat::Markdown:
            return QStringLiteral("md");
        case TExportFormat::Json:
            return QStringLiteral("json");
        case TExportFormat::Epub:
            return QStringLiteral("epub");
    }
    // Reached only for a value outside the four enumerators, which gets an empty extension.
    return {};
}

QString FilterOf(const TExportFormatRow& row) {
    const QString name =
        QString::fromLatin1(row.Name.data(), static_cast<qsizetype>(row.Name.size()));
    // Example: a row named json with the Json format gives "JSON (*.json)". ExportSelected
    // compares the dialog's chosen filter against this same text, so offering and matching filters
    // must both come from here.
    return name.toUpper() + QStringLiteral(" (*.") + Extension(row.Format) + QStringLiteral(")");
}

// A title as a file name: no folder separators, nothing that hides the file.
QString FileNameOf(const QString& title) {
    // Example: "  ../a/b " simplifies to "../a/b", slashes become underscores giving ".._a_b", and
    // stripping the leading dots leaves "_a_b"; a title made only of dots ends up as "topic".
    QString name = title.simplified();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    while (name.startsWith(QLatin1Char('.'))) {
        name.remove(0, 1);
    }
    constexpr int kMaxNameChars = 80;
    name.truncate(kMaxNameChars);
    return name.isEmpty() ? QStringLiteral("topic") : name;
}

// For tests from outside the process (and for diagnosing by hand), as the status line does:
// each row and each hit shown, on stderr.
void Echo(const QString& line) {
    // The environment is read only on the first call; setting the variable later in the process
    // has no effect.
    static const bool echo = !qEnvironmentVariableIsEmpty("TOVALIN_STATUS_ECHO");
    if (echo) {
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
        // Flushed at once so an outside reader sees each line as it happens.
        std::fflush(stderr);
    }
}

}  // namespace

TLibraryWindow::TLibraryWindow(TLibraryWindowSetup setup, QWidget* parent)
    : QWidget(parent, Qt::Window), setup_(std::move(setup)) {
    setObjectName(QStringLiteral("LibraryWindow"));
    setWindowTitle(QString::fromUtf8("书架 — ") + ApplicationTitle());
    // Shelf job errors show up in the status line rather than in a dialog.
    tasks_ = new TShelfTasks(setup_.LibraryPath, this);
    tasks_->OnError = [this](const QString& reason) {
        Say(QString::fromUtf8("书架出错：") + reason);
    };
    // A setup can bring its own Refresher; without one, the library's refresher on the same path
    // is used.
    queue_ = new TRefreshQueue(
        setup_.Refresher ? setup_.Refresher : LibraryRefresher(setup_.LibraryPath), this);
    BuildControls();
    resize(kFirstSize);
    // Each keystroke restarts this single-shot timer, so a search runs kSearchDelayMs after the
    // last key.
    searchSoon_.setSingleShot(true);
    searchSoon_.setInterval(kSearchDelayMs);
    connect(&searchSoon_, &QTimer::timeout, this, [this] { Search(); });
    // Reload comes last because it needs tasks_, the queue and the built controls.
    Reload();
}

TLibraryWindow::~TLibraryWindow() {
    // Answers of jobs still running must not reach a window half gone.
    tasks_->Wait();
}

void TLibraryWindow::BuildControls() {
    searchBox = new QLineEdit(this);
    searchBox->setPlaceholderText(QString::fromUtf8("在书架的所有帖子里搜索"));
    searchBox->setClearButtonEnabled(true);
    // These filters feed eventFilter: Down leaves the search box, and Enter opens from the table
    // or the hit list.
    searchBox->installEventFilter(this);

    // The six header labels here, kLibraryColumns and the cells array in Fill must stay the same
    // length and in the same order.
    topicTable = new QTableWidget(0, kLibraryColumns, this);
    topicTable->setHorizontalHeaderLabels(
        {QString::fromUtf8("标题"), QString::fromUtf8("楼主"), QString::fromUtf8("帖数"),
         QString::fromUtf8("读到"), QString::fromUtf8("未看"), QString::fromUtf8("上次取回")});
    topicTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    topicTable->setSelectionMode(QAbstractItemView::SingleSelection);
    topicTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    topicTable->verticalHeader()->hide();
    // The title takes the room the counts and the time leave it.
    topicTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    topicTable->horizontalHeader()->setSectionResizeMode(kTitleColumn, QHeaderView::Stretch);
    topicTable->installEventFilter(this);

    hitList = new QListWidget(this);
    hitList->installEventFilter(this);

    pages = new QStackedWidget(this);
    pages->addWidget(topicTable);
    pages->addWidget(hitList);

    const auto button = [this](const char* text, const char* description) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setAccessibleDescription(QString::fromUtf8(description));
        return b;
    };
    openButton = button("打开", "在主窗口显示这个话题（Enter，双击）");
    followButton = button("关注", "关注的话题在启动时和“刷新全部关注”时取回新帖");
    refreshButton = button("刷新", "只取回这个话题的新页面");
    wholeButton = button("重读全帖", "从第一页起重新读这个话题");
    removeButton = button("删除", "从书架删除这个话题（会先问）");
    exportButton = button("导出", "把这个话题存成 JSON、HTML、Markdown 或 EPUB 文件");
    refreshAllButton = button("刷新全部关注", "逐个刷新关注的话题，每个之间至少隔一秒");
    stopButton = button("停止", "停止刷新");
    // Stop starts disabled; UpdateButtons enables it only while the queue runs.
    stopButton->setEnabled(false);
    progress = new QProgressBar(this);
    progress->setTextVisible(true);
    // The bar stays hidden until the queue reports its first task.
    progress->hide();
    note = new QLabel(this);
    // Plain text, because the notes carry topic titles and error texts.
    note->setTextFormat(Qt::PlainText);
    note->setAccessibleName(QString::fromUtf8("书架状态"));

    searchBox->setAccessibleName(QString::fromUtf8("搜索"));
    topicTable->setAccessibleName(QString::fromUtf8("书架上的话题"));
    hitList->setAccessibleName(QString::fromUtf8("搜索结果"));

    auto* actions = new QHBoxLayout;
    for (QPushButton* b :
         {openButton, followButton, refreshButton, wholeButton, removeButton, exportButton}) {
        actions->addWidget(b);
    }
    actions->addStretch();
    actions->addWidget(refreshAllButton);
    actions->addWidget(stopButton);
    auto* foot = new QHBoxLayout;
    foot->addWidget(progress);
    foot->addWidget(note, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(searchBox);
    layout->addWidget(pages, 1);
    layout->addLayout(actions);
    layout->addLayout(foot);

    // Return searches at once; Search then stops the pending timer so no second search follows.
    connect(searchBox, &QLineEdit::textChanged, this, [this] { searchSoon_.start(); });
    connect(searchBox, &QLineEdit::returnPressed, this, [this] { Search(); });
    connect(topicTable, &QTableWidget::doubleClicked, this, [this] { OpenSelected(); });
    connect(topicTable, &QTableWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(hitList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OpenHit(item); });
    // Open acts on whichever page is showing: the current hit or the selected topic.
    connect(openButton, &QPushButton::clicked, this, [this] {
        if (pages->currentWidget() == hitList) {
            OpenHit(hitList->currentItem());
        } else {
            OpenSelected();
        }
    });
    connect(followButton, &QPushButton::clicked, this, [this] { ToggleFollow(); });
    connect(refreshButton, &QPushButton::clicked, this, [this] { RefreshSelected(false); });
    connect(wholeButton, &QPushButton::clicked, this, [this] { RefreshSelected(true); });
    connect(removeButton, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { ExportSelected(); });
    connect(refreshAllButton, &QPushButton::clicked, this, [this] { RefreshAllFollowed(); });
    connect(stopButton, &QPushButton::clicked, this, [this] { queue_->Stop(); });

    // done counts the tasks finished before this one, so the text shows done + 1. Example: the
    // first of three topics reads 1 / 3 while the bar stands at 0 of 3.
    queue_->OnStarted = [this](std::size_t done, std::size_t total, const TRefreshTask& task) {
        progress->setRange(0, static_cast<int>(total));
        progress->setValue(static_cast<int>(done));
        progress->show();
        Say(QString::fromUtf8("正在刷新 %1 / %2：%3")
                .arg(done + 1)
                .arg(total)
                .arg(FromUtf8(task.Title.empty() ? task.Url : task.Title)));
        UpdateButtons();
    };
    queue_->OnRefreshed = [this](const TRefreshTask& task, const TQueuedRefreshOutcome& outcome) {
        // The bar moves one step per finished task. Topics that gained posts go into marked_,
        // which the Reload in OnFinished draws in bold.
        progress->setValue(progress->value() + 1);
        if (outcome.Gained > 0) {
            marked_.insert(task.Id);
        }
        if (!outcome.Problem.empty()) {
            Say(FromUtf8((task.Title.empty() ? task.Url : task.Title) + "：" + outcome.Problem));
        }
    };
    // Reloads so the table shows the new post counts and marks, then tells listeners the queue is
    // done.
    queue_->OnFinished = [this](const std::vector<TRefreshTask>& gained, bool stopped) {
        progress->hide();
        Say(stopped ? QString::fromUtf8("刷新已停止；%1 个话题有新帖").arg(gained.size())
                    : QString::fromUtf8("刷新完毕：%1 个话题有新帖").arg(gained.size()));
        UpdateButtons();
        Reload();
        emit RefreshesFinished();
    };
    UpdateButtons();
}

void TLibraryWindow::Say(const QString& text) {
    note->setText(text);
}

void TLibraryWindow::Reload() {
    // Each reload takes a new serial. Its reply fills the table only if no later Reload began in
    // the meantime, so a slower, older answer cannot overwrite a newer one.
    const int serial = ++reloadSerial_;
    tasks_->Run([this, serial](TLibrary& library) {
        std::vector<TStoredTopic> topics = library.Topics();
        // Most recently read first; topics never read after them, most recently fetched first.
        std::stable_sort(topics.begin(), topics.end(),
                         [](const TStoredTopic& a, const TStoredTopic& b) {
                             // A missing ReadAt counts as -1, below any stored time, so never-read
                             // topics sort last. stable_sort keeps the order Topics() returned
                             // among equal values.
                             return a.ReadAt.value_or(-1) > b.ReadAt.value_or(-1);
                         });
        TShelfTasks::Reply(this, [this, serial, topics = std::move(topics)]() mutable {
            if (serial == reloadSerial_) {
                Fill(std::move(topics));
            }
        });
    });
    // A search still in effect is run again so its hits match the reloaded library.
    if (!searchBox->text().trimmed().isEmpty()) {
        Search();
    }
}

void TLibraryWindow::Fill(std::vector<TStoredTopic> topics) {
    // The id of the topic selected before the refill, or 0 with none. Its row is selected again if
    // it is still listed; otherwise the first row is.
    const std::int64_t keep = Selected() != nullptr ? Selected()->Id : 0;
    topics_ = std::move(topics);
    topicTable->setRowCount(static_cast<int>(topics_.size()));
    int selectRow = topics_.empty() ? -1 : 0;
    for (int row = 0; row < static_cast<int>(topics_.size()); ++row) {
        const TStoredTopic& t = topics_[static_cast<std::size_t>(row)];
        const bool marked = marked_.count(t.Id) > 0;
        // The place column is capped at the post count. Example: Position 9 of 10 posts reads 10 /
        // 10, and Position 0 reads 1 / 10.
        const QString cells[kLibraryColumns] = {
            (t.Followed ? QString::fromUtf8("★ ") : QString()) + TitleOf(t),
            FromUtf8(t.StarterName),
            QString::number(t.Posts),
            QStringLiteral("%1 / %2").arg(std::min(t.Position + 1, t.Posts)).arg(t.Posts),
            marked ? QString::fromUtf8("新 %1").arg(t.NewPosts) : QString::number(t.NewPosts),
            When(t.FetchedAt),
        };
        for (int column = 0; column < kLibraryColumns; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // Every cell carries the topic id and the new-posts flag, so any cell of a row
            // identifies its topic.
            item->setData(kTopicIdRole, QVariant::fromValue<qint64>(t.Id));
            item->setData(kNewMarkRole, marked);
            if (marked) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
                item->setToolTip(QString::fromUtf8("刷新后有新帖"));
            }
            topicTable->setItem(row, column, item);
        }
        // Set after the cell loop, so the title cell's tooltip is always the address, even on a
        // marked row.
        topicTable->item(row, kTitleColumn)->setToolTip(FromUtf8(t.Url));
        Echo(QStringLiteral("library: %1 | %2").arg(cells[kTitleColumn], cells[kPlaceColumn]));
        if (t.Id == keep) {
            selectRow = row;
        }
    }
    // selectRow stays -1 only when the list is empty.
    if (selectRow >= 0) {
        topicTable->selectRow(selectRow);
    }
    UpdateButtons();
    emit Reloaded();
}

void TLibraryWindow::MarkNew(const std::vector<std::int64_t>& ids) {
    marked_.insert(ids.begin(), ids.end());
    Reload();
}

const TStoredTopic* TLibraryWindow::Selected() const {
    const int row = topicTable->currentRow();
    // A current row is not enough on its own: the table must also have a selection, otherwise no
    // topic counts as selected.
    if (row < 0 || row >= static_cast<int>(topics_.size()) ||
        topicTable->selectedItems().isEmpty()) {
        return nullptr;
    }
    return &topics_[static_cast<std::size_t>(row)];
}

void TLibraryWindow::UpdateButtons() {
    const TStoredTopic* topic = Selected();
    const bool running = queue_->Running();
    for (QPushButton* b : {openButton, followButton, removeButton, exportButton}) {
        // On the hit page Open stays enabled with no topic selected, since there it opens the
        // current hit.
        b->setEnabled(topic != nullptr || (b == openButton && pages->currentWidget() == hitList));
    }
    // Single refreshes are refused while the queue is running.
    refreshButton->setEnabled(topic != nullptr && !running);
    wholeButton->setEnabled(topic != nullptr && !running);
    refreshAllButton->setEnabled(!running);
    stopButton->setEnabled(running);
    followButton->setText(
        QString::fromUtf8(topic != nullptr && topic->Followed ? "取消关注" : "关注"));
}

void TLibraryWindow::Search() {
    searchSoon_.stop();
    const QString query = searchBox->text().trimmed();
    const int serial = ++searchSerial_;
    // An empty query still takes a new serial, so hits from an earlier search that arrive late are
    // dropped.
    if (query.isEmpty()) {
        pages->setCurrentWidget(topicTable);
        UpdateButtons();
        return;
    }
    tasks_->Run([this, serial, query = query.toStdString()](TLibrary& library) {
        std::vector<TSearchHitRow> rows;
        // Hits whose address no longer maps to a stored topic are left out; each kept row pairs
        // the topic id with its hit.
        for (TSearchHit& hit : SearchLibrary(library, query, kDefaultSearchHits)) {
            const auto id = library.Find(hit.Url);
            if (id) {
                rows.push_back({*id, std::move(hit)});
            }
        }
        TShelfTasks::Reply(this, [this, serial, query, rows = std::move(rows)] {
            ShowHits(serial, QString::fromStdString(query), rows);
        });
    });
}

void TLibraryWindow::ShowHits(int serial, const QString& query,
                              const std::vector<TSearchHitRow>& hits) {
    if (serial != searchSerial_) {
        return;  // a newer search is on its way
    }
    hitList->clear();
    for (const TSearchHitRow& row : hits) {
        auto* item = new QListWidgetItem(hitList);
        item->setData(kTopicIdRole, QVariant::fromValue<qint64>(row.Id));
        item->setData(kPostRole, QVariant::fromValue<qint64>(row.Hit.Post));
        const QString where =
            QString::fromUtf8("%1 · 第 %2 帖")
                .arg(FromUtf8(row.Hit.Title.empty() ? row.Hit.Url : row.Hit.Title))
                .arg(row.Hit.Post + 1);
        // The plain text, for a screen reader and for the tests; the label draws it.
        item->setData(Qt::AccessibleTextRole,
                      where + QLatin1Char('\n') + FromUtf8(row.Hit.Snippet));
        Echo(QStringLiteral("library hit: ") + where);
        // The heading is escaped before it goes into the rich-text label, while the snippet goes
        // in as HighlightedSnippet returns it.
        auto* label =
            new QLabel(QStringLiteral("<b>%1</b><br>%2")
                           .arg(where.toHtmlEscaped(),
                                HighlightedSnippet(row.Hit.Snippet, query.toStdString())));
        label->setTextFormat(Qt::RichText);
        // Two lines, the second cut at the window's edge: a snippet is a line of context.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setAutoFillBackground(true);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        // The row takes the label's size, so both lines fit.
        item->setSizeHint(label->sizeHint());
        hitList->setItemWidget(item, label);
    }
    if (hits.empty()) {
        auto* none = new QListWidgetItem(QString::fromUtf8("没有找到“%1”").arg(query), hitList);
        // The placeholder cannot be selected and carries no topic id, so OpenHit ignores it.
        none->setFlags(Qt::NoItemFlags);
    } else {
        hitList->setCurrentRow(0);
    }
    pages->setCurrentWidget(hitList);
    UpdateButtons();
    emit Searched();
}

void TLibraryWindow::OpenSelected() {
    const TStoredTopic* topic = Selected();
    if (topic == nullptr || !setup_.Open) {
        return;
    }
    // Opening clears the topic's new-posts mark; the table shows this at the next Fill.
    marked_.erase(topic->Id);
    setup_.Open(topic->Id, topic->Position);
}

void TLibraryWindow::OpenHit(const QListWidgetItem* item) {
    // A null item and the no-hits placeholder have no topic id, so nothing opens.
    if (item == nullptr || !item->data(kTopicIdRole).isValid() || !setup_.Open) {
        return;
    }
    setup_.Open(item->data(kTopicIdRole).toLongLong(), item->data(kPostRole).toLongLong());
}

void TLibraryWindow::ToggleFollow() {
    const TStoredTopic* topic = Selected();
    if (topic == nullptr) {
        return;
    }
    // The id and the new follow state are copied, because topics_ may be replaced before the job
    // runs.
    tasks_->Run([this, id = topic->Id, follow = !topic->Followed](TLibrary& library) {
        library.SetFollowed(id, follow);
        TShelfTasks::Reply(this, [this] { Reload(); });
    });
}

bool TLibraryWindow::RefreshingElsewhere() {
    // While refreshes run elsewhere, this window starts none and says why.
    if (setup_.OtherRefreshesRunning && setup_.OtherRefreshesRunning()) {
        Say(QString::fromUtf8("关注的话题正在后台刷新，完成后再试"));
        return true;
    }
    return false;
}

void TLibraryWindow::RefreshSelected(bool whole) {
    const TStoredTopic* topic = Selected();
    if (topic == nullptr || RefreshingElsewhere()) {
        return;
    }
    // whole set to true makes the refresh read the topic again from its first page; false fetches
    // only new pages.
    queue_->Start({{topic->Id, topic->Url, topic->Title, whole}});
}

void TLibraryWindow::RefreshAllFollowed() {
    std::vector<TRefreshTask> tasks;
    // The task list is built from the topics as last filled into the table.
    for (const TStoredTopic& topic : topics_) {
        if (topic.Followed) {
            tasks.push_back({topic.Id, topic.Url, topic.Title, false});
        }
    }
    // With no followed topic, the reader is told how to follow one before any check for other
    // refreshes.
    if (tasks.empty()) {
        Say(QString::fromUtf8("没有关注的话题：选中一个话题，按“关注”"));
        return;
    }
    if (RefreshingElsewhere()) {
        return;
    }
    queue_->Start(std::move(tasks));
}

void TLibraryWindow::RemoveSelected() {
    const TStoredTopic* topic = Selected();
    if (topic == nullptr) {
        return;
    }
    const QString question = QString::fromUtf8("从书架删除“%1”？保存的 %2 帖都会删掉。")
                                 .arg(TitleOf(*topic))
                                 .arg(topic->Posts);
    // Without a question seam, or on No, nothing is removed.
    if (!Dialogs().askYesNo || !Dialogs().askYesNo(question, QString::fromUtf8("删除话题"))) {
        return;
    }
    tasks_->Run([this, id = topic->Id](TLibrary& library) {
        library.Remove(id);
        TShelfTasks::Reply(this, [this] { Reload(); });
    });
}

void TLibraryWindow::ExportSelected() {
    const TStoredTopic* topic = Selected();
    if (topic == nullptr || !Dialogs().saveFileName) {
        return;
    }
    QStringList filters;
    for (const TExportFormatRow& row : ExportFormats()) {
        filters << FilterOf(row);
    }
    // The first format is offered first, both as the selected filter and as the suggested file's
    // extension.
    QString chosenFilter = filters.front();
    const QString path = Dialogs().saveFileName(
        QString::fromUtf8("导出话题"),
        QDir::home().filePath(FileNameOf(TitleOf(*topic)) + QLatin1Char('.') +
                              Extension(ExportFormats().front().Format)),
        filters.join(QStringLiteral(";;")), &chosenFilter);
    if (path.isEmpty()) {
        return;  // the reader cancelled
    }
    // The file's own extension names the format; without a known one, the chosen filter does.
    const TExportFormatRow* format = nullptr;
    // A suffix matching a format's extension, in any letter case, decides the format; if several
    // rows share an extension, the last one wins.
    for (const TExportFormatRow& row : ExportFormats()) {
        if (QFileInfo(path).suffix().compare(Extension(row.Format), Qt::CaseInsensitive) == 0) {
            format = &row;
        }
    }
    // The chosen filter is consulted only when the suffix matched no format.
    for (const TExportFormatRow& row : ExportFormats()) {
        if (format == nullptr && FilterOf(row) == chosenFilter) {
            format = &row;
        }
    }
    // With neither a matching suffix nor a matching filter, the first format is used.
    if (format == nullptr) {
        format = &ExportFormats().front();
    }
    Say(QString::fromUtf8("正在导出到 %1").arg(path));
    tasks_->Run([this, id = topic->Id, kind = format->Format,
                 target = path.toStdString()](TLibrary& library) {
        const TTopicExport document = library.Document(id);
        TExportOutput output(target);
        std::string error;
        const auto write = [&output](std::string_view piece) { output.Write(piece); };
        // ok stays true only if Open, the writing and Commit all succeed; error then holds the
        // reason given by the step that failed.
        bool ok = output.Open(error);
        if (ok && kind == TExportFormat::Epub) {
            // The book takes the pictures kept beside the topic, with no request; the others
            // show their alt text.
            std::size_t leftOut = 0;
            ok = WriteEpubWithPictures(
                     document,
                     [&library, id](const std::string& address) {
                         return StoredPictureBytes(library, id, address);
                     },
                     write, error, leftOut) &&
                 output.Commit(error);
        } else if (ok) {
            WriteExport(document, kind, write);
            ok = output.Commit(error);
        }
        // The reply reports the result in the status line, shows the error dialog on failure, and
        // emits Exported with the path either way.
        TShelfTasks::Reply(this, [this, ok, error, target] {
            const QString file = QString::fromStdString(target);
            if (ok) {
                Say(QString::fromUtf8("已导出到 %1").arg(file));
            } else {
                Say(QString::fromUtf8("导出失败：%1").arg(QString::fromStdString(error)));
                Dialogs().showError(
                    QString::fromUtf8("导出失败：%1").arg(QString::fromStdString(error)));
            }
            emit Exported(file, ok);
        });
    });
}

bool TLibraryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Down from the search box goes to what is listed under it.
        if (watched == searchBox && key == Qt::Key_Down) {
            // Focus goes to whichever page is showing, the table or the hits.
            pages->currentWidget()->setFocus();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == topicTable) {
                OpenSelected();
                return true;
            }
            if (watched == hitList) {
                OpenHit(hitList->currentItem());
                return true;
            }
        }
    }
    // Every other event goes on to the base class.
    return QWidget::eventFilter(watched, event);
}
