#pragma once

#include "app/engine/process/job_plan.h"

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace reelsmith {

class Job;

// Base of every page in the main window's stack. A page keeps its current job in _worker from
// one start to the next; the window's close handler reaches it through current_job().
class Page : public QWidget
{
    Q_OBJECT

public:
    explicit Page(QWidget *parent = nullptr);
    ~Page() override;

    // The page's current or last job; nullptr before the first start.
    Job *current_job() const { return _worker; }

    // The page's key in the main window's table ("convert"). It names the page in the job records
    // of the log file, and the page remembers its dialogs' folders, its output folder and its
    // other choices under it in the settings file (restoring them here). A page without a key
    // (the default) remembers nothing.
    void set_settings_key(const QString &key);
    QString settings_key() const { return _settings_key; }

    // Opens the page's input file dialog, as a click on its drop zone does (Ctrl+O). A page
    // without one does nothing.
    virtual void open_input_dialog() {}

    // Cancels the page's background work (probes of its inputs) and waits until it has ended;
    // their results are dropped.
    void stop_background_work();

    // A page polished while it is hidden (the pages of the window's stack but the one shown) holds
    // back the style polish of its widgets until it is first shown, so that start-up styles only
    // the page on screen. Until then its widgets have their unpolished look.
    void setVisible(bool visible) override;

    // Whether the page still holds back the polish of its widgets.
    bool polish_held() const { return _polish_held; }

    // While it holds back its polish, the page is not on screen and asks for no room: the stack
    // need not lay out its widgets to learn their sizes. Once shown, it tells its layout's sizes.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The page has started job, which writes output (a file, or a folder as kind says; empty when
    // the job names none). The job is the page's current one until the next start; its
    // output_batch and final signal follow.
    void job_started(Job *job, const QString &output, JobOutputKind kind);

protected:
    bool event(QEvent *event) override;

    // Fills the page with the frame every page shares: a frameless scroll area whose content
    // widget follows its width. Returns the content's vertical layout: margins 28 px left and
    // right, 24 px top and bottom, and the given spacing.
    QVBoxLayout *_add_scroll_content(int spacing);

    // Makes job the page's current job (the page owns it). The previous job, whose thread has
    // ended or is about to, is deleted.
    void _replace_worker(Job *job);

    // What a page restores and remembers under its settings key; called by set_settings_key.
    virtual void _use_settings_key(const QString &key) { Q_UNUSED(key); }

    Job *_worker = nullptr;

private:
    void _release_polish();

    QString _settings_key;
    bool _polish_held = false;
    bool _showing = false;
    QObject *_hold = nullptr;
};

} // namespace reelsmith
