#pragma once

#include "app/engine/system/assets.h"
#include "app/styles.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCloseEvent;
class QEvent;
class QPaintEvent;
class QShowEvent;
class QStackedWidget;

namespace reelsmith {

class BackgroundCall;
class JobNotices;
class JobQueue;
class Page;
class QueueView;

// One row of the page table: the key (which also selects the sidebar icon), the sidebar label
// and the factory that builds the page once, when the window is constructed. The factory is given
// the window's page stack as the page's parent: a page born there is styled once, not again when
// the stack adopts it.
struct PageDef
{
    QString key;
    QString label;
    std::function<Page *(QWidget *parent)> create;
};

// The application's pages in sidebar order.
extern const std::vector<PageDef> PAGE_DEFS;

// SVG templates of the sidebar icons, by page key; "{color}" stands for the stroke colour.
extern const QMap<QString, QString> ICONS;

// The icon of key's template drawn in color into a transparent size x size pixmap. An unknown key
// gives an empty (transparent) icon.
QIcon _svg_icon(const QString &key, const QString &color = TEXT_PRIMARY, int size = 20);

// A navigation button of the sidebar; checked while its page is shown.
class SidebarButton : public QPushButton
{
    Q_OBJECT

public:
    SidebarButton(const QString &icon_name, const QString &label, QWidget *parent = nullptr);

    // Checks or unchecks the button and gives it the matching look and icon colour.
    void set_active(bool active);

    // The style sheet of the active or the inactive look.
    static QString _base_style(bool active);

    QString icon_name() const { return _icon_name; }
    QString label_text() const { return _label_text; }

private:
    QString _icon_name;
    QString _label_text;
};

// The thin violet-cyan-green stripe across the top of the sidebar.
class GradientStripe : public QWidget
{
    Q_OBJECT

public:
    explicit GradientStripe(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The one top-level window: the sidebar with its navigation buttons and FFmpeg status button, and
// the stacked pages. The window builds every page of its table once and owns them for its life.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(const std::vector<PageDef> &page_defs = PAGE_DEFS,
                        QWidget *parent = nullptr);

    // Shows the page of key and marks its button as the one active button. Unknown keys are
    // ignored.
    void _nav_to(const QString &key);

    // Shows the queue view and marks the sidebar's "Queue" button as the active one.
    void show_queue();

    // The queue that every tool page adds its jobs to (kept in JobQueue::default_queue_file()),
    // its view in the content stack and the sidebar button that opens it ("Queue (3)").
    JobQueue *queue() const { return _queue; }
    QueueView *queue_view() const { return _queue_view; }
    SidebarButton *queue_button() const { return _queue_btn; }

    // The sidebar button's text for count waiting jobs: "Queue", "Queue (3)".
    static QString queue_button_text(int count);

    // Reads the queue file into the queue once, and says in the view what it found; the window
    // does it right after it is first shown.
    void restore_queue();

    // Selects paths on the Presets page's input, as a drop of them would (the page probes the
    // first), and shows that page. An empty list, or a table without a Presets page, changes
    // nothing.
    void open_files(const QStringList &paths);

    // Searches for ffmpeg in the background: the status button says "Checking FFmpeg…" until the
    // search has found ffmpeg or not, then shows that. A newer search replaces a running one.
    void _update_ffmpeg_status();

    // Lets the user pick the FFmpeg folder; a folder holding a working ffmpeg (itself or its bin
    // sub-folder) is remembered, any other choice is answered with a warning. The folder is tested
    // in the background, with the status button disabled meanwhile.
    void _configure_ffmpeg();

    // Whether a search for ffmpeg or a test of a chosen folder is still running.
    bool checking_ffmpeg() const;

    // The dialogs of _configure_ffmpeg. The folder chooser, given the folder to open in (the
    // FFmpeg folder of the settings file; empty when none is chosen), returns an empty string when
    // cancelled.
    std::function<QString(QWidget *parent, const QString &caption, const QString &dir)>
        choose_directory = _default_choose_directory;
    std::function<void(QWidget *parent, const QString &title, const QString &text)> show_warning =
        _default_show_warning;

    QList<SidebarButton *> nav_buttons() const { return _nav_buttons; }
    QStackedWidget *stack() const { return _stack; }
    QHash<QString, int> page_map() const { return _page_map; }
    QPushButton *ffmpeg_button() const { return _ffmpeg_btn; }

    // What the desktop learns of the pages' jobs: a notice when one ends while the window is
    // inactive, the launcher's progress while they run. Each page is followed under its label.
    JobNotices *notices() const { return _notices; }

protected:
    // Stops the window's and the pages' background work, then cancels every page's running job and
    // waits up to 3000 ms for each, then shuts the queue down (its running jobs become
    // interrupted, the waiting ones stay) before closing.
    void closeEvent(QCloseEvent *event) override;
    // The first showing restores the queue, once the window has been painted.
    void showEvent(QShowEvent *event) override;

private:
    void _show_ffmpeg_status(const std::optional<QString> &ffmpeg);
    void _use_ffmpeg_directory(const QString &chosen, const std::optional<QString> &folder);

    static QString
    _default_choose_directory(QWidget *parent, const QString &caption, const QString &dir);
    static void _default_show_warning(QWidget *parent, const QString &title, const QString &text);

    QWidget *_build_sidebar(const std::vector<PageDef> &page_defs, QWidget *parent);

    QStringList _page_keys;
    QList<SidebarButton *> _nav_buttons;
    QStackedWidget *_stack = nullptr;
    QHash<QString, int> _page_map;
    QPushButton *_ffmpeg_btn = nullptr;
    SidebarButton *_queue_btn = nullptr;
    JobQueue *_queue = nullptr;
    QueueView *_queue_view = nullptr;
    bool _queue_restored = false;
    JobNotices *_notices = nullptr;
    QPointer<BackgroundCall> _status_check;
    QPointer<BackgroundCall> _folder_check;
};

} // namespace reelsmith
