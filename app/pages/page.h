#pragma once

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

    // Cancels the page's background work (probes of its inputs) and waits until it has ended;
    // their results are dropped.
    void stop_background_work();

protected:
    // Fills the page with the frame every page shares: a frameless scroll area whose content
    // widget follows its width. Returns the content's vertical layout: margins 28 px left and
    // right, 24 px top and bottom, and the given spacing.
    QVBoxLayout *_add_scroll_content(int spacing);

    // Makes job the page's current job (the page owns it). The previous job, whose thread has
    // ended or is about to, is deleted.
    void _replace_worker(Job *job);

    Job *_worker = nullptr;
};

} // namespace reelsmith
