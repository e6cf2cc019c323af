#pragma once

#include "app/engine/process/job_plan.h"
#include "app/widgets/common/deferred_polish.h"

#include <QString>

class QVBoxLayout;

namespace reelsmith {

class Job;

// Base of every page in the main window's stack; hidden, it holds back its polish as every widget
// of the stack does. A page keeps its current job in _worker from one start to the next; the
// window's close handler reaches it through current_job().
class Page : public DeferredPolishWidget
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

signals:
    // The page has started job, which writes output (a file, or a folder as kind says; empty when
    // the job names none). The job is the page's current one until the next start; its
    // output_batch and final signal follow.
    void job_started(Job *job, const QString &output, JobOutputKind kind);

protected:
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
    QString _settings_key;
};

} // namespace reelsmith
