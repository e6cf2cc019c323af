#pragma once

#include "app/pages/page.h"

#include <QString>

#include <optional>

class QVBoxLayout;

namespace reelsmith {

class Job;
class ProcessRunner;

// The frame every tool page shares: a frameless scroll area whose content holds the title, the
// subtitle, the page's sections and, last, the job panel and a stretch.
class ToolPage : public Page
{
    Q_OBJECT

public:
    ToolPage(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

protected:
    // Adds a SectionHeader to the form.
    void _add_section(const QString &title);

    // Adds the job panel (wired to _start), then the stretch that keeps the form at the top.
    void _finish_form(ProcessRunner *runner);

    // Creates folder with all missing parents; on failure shows "Could not create output folder: "
    // and the system's reason in the panel and returns false.
    bool _make_output_folder(const QString &folder, ProcessRunner *runner);

    // Makes job the current one and starts it in the order the job panel expects.
    void _launch(Job *job, ProcessRunner *runner);

    virtual void _start() = 0;

    QVBoxLayout *_form = nullptr;
};

// Creates folder and its parents. Returns the system's reason when that fails, else nothing.
std::optional<QString> create_output_folder(const QString &folder);

} // namespace reelsmith
