#pragma once

// Drivers for the widgets and pages: what the GUI tests share on top of test_support.h.

#include "support/test_support.h"

#include <QHash>
#include <QString>
#include <QStringList>

class QComboBox;
class QLayout;
class QWidget;

namespace reelsmith {
class FFmpegWorker;
class FileDropZone;
class MainWindow;
class Page;

class BatchToolPage;
class FiltersPage;
class PresetsPage;
class ProcessRunner;
class SubtitleTrackSelector;
class ToolPage;
} // namespace reelsmith

namespace reelsmith::test {

// One line per item of a page's form layout, in order: widgets named in names by that name,
// ParamRows as "row " and their caption, labels with a style class as the class and their text,
// push buttons as "button " and their text, other widgets by class name, spacings as
// "space " and their height, stretches as "stretch", nested layouts as "row(...)".
QStringList form_outline(const QLayout *layout, const QHash<const QWidget *, QString> &names = {});

// Drops local files on a widget the way a file manager does.
void drop_files(QWidget *target, const QStringList &paths);

// Makes the item whose data is value the current one of combo; false when there is none.
bool select_value(QComboBox *combo, const QString &value);

// Waits (processing events) until the page's probe of its chosen input has delivered; false when
// it has not within timeout_ms.
bool wait_for_probe(const ToolPage *page, int timeout_ms = 30000);

// A combo box's items, each as "label=value".
QStringList combo_items(const QComboBox *combo);

// The value of the color declaration of the widget's own style sheet; empty when it has none.
QString colour_of(const QWidget *widget);

// The window's page of that key; nullptr when it has none.
QWidget *page_of(MainWindow &window, const QString &key);

// The caption of the ParamRow that holds field; empty when it sits in none.
QString row_caption(const QWidget *field);

// Clicks the drop zone with a stand-in for the file dialog and returns the filter the dialog was
// given (empty when no single-file dialog was opened).
QString dialog_filter_of(FileDropZone *drop);

// The page's current job as an FFmpegWorker; nullptr when it has none (or another kind).
const FFmpegWorker *ffmpeg_job_of(const Page &page);

// Shows a Convert or Presets page, chooses its inputs (when there are any, waiting for the probe)
// and types the output folder. False when the probe did not answer.
bool prepare_batch_page(BatchToolPage &page, const QStringList &inputs, const QString &folder);

// Drops inputs on a tool page's drop zone, as a file manager does, and types folder into its
// output folder field. False when the page lacks one of them or its drop zone did not take exactly
// the inputs.
bool choose_inputs(ToolPage &page, const QStringList &inputs, const QString &folder);

// A tool page's job panel; nullptr when it has none.
ProcessRunner *runner_of(const ToolPage &page);

// Makes the preset of that name the current row of the Presets page's tree; false when there is
// none.
bool select_preset(PresetsPage &page, const QString &name);

// Ticks the Filters page's filter whose check box shows label; false when there is none.
bool tick_filter(const FiltersPage &page, const QString &label);

// Presses the panel's start button once it takes clicks again: right after it reappeared in place
// of the cancel button it ignores them (a late click meant for Cancel). False when it did not
// take clicks within 2 s.
bool press_start(ProcessRunner *runner);

// Clears the panel's status, presses its start button and waits until it shows a final status;
// false when none came within timeout_ms.
bool start_and_wait(ProcessRunner *runner, int timeout_ms = 60000);

// Clears the panel's status, presses its "Add to Queue" and waits until it shows a final status
// (the queue's "Added …" or a refusal); false when none came within timeout_ms.
bool add_to_queue_and_wait(ProcessRunner *runner, int timeout_ms = 30000);

// Clears the panel's status, presses its "Keep both" (offered beside the refusal of a taken name)
// and waits until it shows a final status; false when none came within timeout_ms.
bool keep_both_and_wait(ProcessRunner *runner, int timeout_ms = 30000);

// Makes the subtitle row whose text starts with prefix the current one; false when none does.
bool choose_subtitle_track(SubtitleTrackSelector *selector, const QString &prefix);

// Whether the panel shows a job's final status ("✅  ..." or "❌  ...").
bool shows_final_status(const ProcessRunner *runner);

} // namespace reelsmith::test
