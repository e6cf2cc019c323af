/*
 * Drives the application's widgets and pages with mouse clicks, drops and direct changes to their
 * fields, and reads back what they show. A job test chooses its inputs, takes the panel from
 * runner_of and calls one of the start helpers. Those that wait for a result go through
 * click_and_wait, which ends once shows_final_status accepts the status text. The waits process
 * events, so probes and jobs can move on meanwhile. Helpers that cannot do their step report it by
 * their return value and leave the verdict to the test.
 */
#include "support/gui_support.h"

#include "app/engine/process/worker.h"
#include "app/main_window.h"
#include "app/pages/batch_tool_page.h"
#include "app/pages/filters.h"
#include "app/pages/presets.h"
#include "app/pages/tool_page.h"
#include "app/widgets/common/file_drop_zone.h"
#include "app/widgets/common/layout_helpers.h"
#include "app/widgets/common/multi_file_drop_zone.h"
#include "app/widgets/common/output_selector.h"
#include "app/widgets/common/process_runner.h"
#include "app/widgets/common/subtitle_track_selector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

namespace reelsmith::test {

// Walks the layout in order and calls itself for nested layouts, passing names along. The first
// matching branch wins, so an entry in names hides the widget's kind. A label without a style
// class falls through to its class name: a nested layout with such a label and a button "Go" gives
// "row(QLabel, button Go)".
QStringList form_outline(const QLayout *layout, const QHash<const QWidget *, QString> &names)
{
    QStringList items;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QSpacerItem *spacer = item->spacerItem()) {
            // Only the vertical policy is looked at, so a stretch inside a horizontal row reads as
            // "space 0".
            if (spacer->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)
                items << QStringLiteral("stretch");
            else
                items << QStringLiteral("space %1").arg(spacer->sizeHint().height());
        } else if (QWidget *widget = item->widget()) {
            const QString kind = widget->property("class").toString();
            if (names.contains(widget))
                items << names.value(widget);
            else if (auto *row = qobject_cast<ParamRow *>(widget))
                items << QStringLiteral("row ") + row->label->text();
            else if (auto *label = qobject_cast<QLabel *>(widget); label && !kind.isEmpty())
                items << kind + QStringLiteral(" ") + label->text();
            else if (auto *button = qobject_cast<QPushButton *>(widget))
                items << QStringLiteral("button ") + button->text();
            else
                items << QString::fromLatin1(widget->metaObject()->className());
        } else if (const QLayout *inner = item->layout()) {
            items << QStringLiteral("row(") +
                         form_outline(inner, names).join(QStringLiteral(", ")) +
                         QStringLiteral(")");
        }
    }
    return items;
}

void drop_files(QWidget *target, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    const QPointF at(10, 10);
    // QApplication passes a drop to the widget that accepted the drag enter, so the enter has to
    // be sent first. sendEvent returns only after delivery, which lets data live on the stack.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

bool select_value(QComboBox *combo, const QString &value)
{
    const int index = combo->findData(value);
    if (index < 0)
        return false;
    combo->setCurrentIndex(index);
    return true;
}

bool wait_for_probe(const ToolPage *page, int timeout_ms)
{
    // True at once when no probe is running, so the input has to be chosen before this is called.
    return QTest::qWaitFor([page] { return !page->is_probing_input(); }, timeout_ms);
}

QStringList combo_items(const QComboBox *combo)
{
    QStringList items;
    // An item without data comes out as its label and a bare "=".
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i) + u'=' + combo->itemData(i).toString();
    return items;
}

QString colour_of(const QWidget *widget)
{
    return style_declarations(widget->styleSheet()).value(QStringLiteral("color"));
}

QWidget *page_of(MainWindow &window, const QString &key)
{
    // An unknown key becomes index -1, for which the stack returns nullptr.
    return window.stack()->widget(window.page_map().value(key, -1));
}

QString row_caption(const QWidget *field)
{
    // Looks at the direct parent only; a field nested deeper inside a row gives an empty caption.
    const auto *row = qobject_cast<const ParamRow *>(field->parentWidget());
    return row ? row->label->text() : QString();
}

QString dialog_filter_of(FileDropZone *drop)
{
    QString filter;
    const OpenFileDialog previous = drop->open_file_dialog;
    // Returns an empty path, as a cancelled dialog does, so the click chooses no file.
    drop->open_file_dialog = [&filter](const QString &, const QString &, const QString &given) {
        filter = given;
        return QString();
    };
    QTest::mouseClick(drop, Qt::LeftButton);
    drop->open_file_dialog = previous;
    return filter;
}

const FFmpegWorker *ffmpeg_job_of(const Page &page)
{
    return qobject_cast<const FFmpegWorker *>(page.current_job());
}

bool prepare_batch_page(BatchToolPage &page, const QStringList &inputs, const QString &folder)
{
    page.show();
    if (!inputs.isEmpty()) {
        page.drop->set_files(inputs);
        if (!wait_for_probe(&page))
            return false;
    }
    // Typed after the inputs are in, so folder replaces whatever text the field holds by then.
    page.output->path_edit->setText(folder);
    return true;
}

// Does not wait for the probe that the drop may start; a test that needs its result calls
// wait_for_probe afterwards.
bool choose_inputs(ToolPage &page, const QStringList &inputs, const QString &folder)
{
    auto *output = page.findChild<OutputSelector *>();
    auto *single = page.findChild<FileDropZone *>();
    auto *multiple = page.findChild<MultiFileDropZone *>();
    if (!output || (!single && !multiple))
        return false;
    drop_files(single ? static_cast<QWidget *>(single) : multiple, inputs);
    output->path_edit->setText(folder);
    if (multiple)
        return multiple->filepaths() == inputs;
    // A zone for one file holds a single path, so two inputs give false here even if it took the
    // first.
    return single->accepts_multiple() ? single->filepaths() == inputs
                                      : inputs.size() == 1 && single->filepath() == inputs.first();
}

ProcessRunner *runner_of(const ToolPage &page)
{
    return page.findChild<ProcessRunner *>();
}

bool select_preset(PresetsPage &page, const QString &name)
{
    // Searches rows at every depth by the text of their first column; among equal names the first
    // one found is chosen.
    const QList<QTreeWidgetItem *> found =
        page.tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        return false;
    page.tree->setCurrentItem(found.first());
    return true;
}

bool tick_filter(const FiltersPage &page, const QString &label)
{
    // Video filters come first, so a label found in both lists ticks the video one. A filter
    // already ticked stays ticked and counts as found.
    for (FilterCheckbox *check : page.video_checks + page.audio_checks) {
        if (check->cb->text() == label) {
            check->cb->setChecked(true);
            return true;
        }
    }
    return false;
}

namespace {

// Waits until the panel's start button takes clicks again: right after it reappeared in place of
// the cancel button a click is taken for a late click on Cancel. False when it did not within 2 s.
bool wait_until_clickable(ProcessRunner *runner)
{
    return QTest::qWaitFor([runner] { return runner->accepts_start(); }, 2000);
}

// Clears the panel's status, clicks button and waits until the panel shows a final status; false
// when none came within timeout_ms.
bool click_and_wait(ProcessRunner *runner, QPushButton *button, int timeout_ms)
{
    // A final status left by an earlier job would otherwise end the wait at once.
    runner->status_label->clear();
    QTest::mouseClick(button, Qt::LeftButton);
    return QTest::qWaitFor([runner] { return shows_final_status(runner); }, timeout_ms);
}

} // namespace

// Returns right after the click, without clearing the status or waiting for the job, so a test can
// act while it runs.
bool press_start(ProcessRunner *runner)
{
    if (!wait_until_clickable(runner))
        return false;
    QTest::mouseClick(runner->run_btn, Qt::LeftButton);
    return true;
}

bool start_and_wait(ProcessRunner *runner, int timeout_ms)
{
    // No click is sent if the button never becomes ready. The call can take the 2 s of that wait
    // on top of timeout_ms.
    return wait_until_clickable(runner) && click_and_wait(runner, runner->run_btn, timeout_ms);
}

bool add_to_queue_and_wait(ProcessRunner *runner, int timeout_ms)
{
    return wait_until_clickable(runner) && click_and_wait(runner, runner->queue_btn, timeout_ms);
}

bool keep_both_and_wait(ProcessRunner *runner, int timeout_ms)
{
    // Clicks without waiting for accepts_start, so the button must already be on offer. The
    // refusal that brought it up is itself a final status, which click_and_wait clears first.
    return click_and_wait(runner, runner->keep_both_btn, timeout_ms);
}

bool choose_subtitle_track(SubtitleTrackSelector *selector, const QString &prefix)
{
    QComboBox *tracks = selector->subtitle_track;
    for (int i = 0; i < tracks->count(); ++i) {
        // The first match wins, so a short prefix can pick an earlier row than intended: "1" also
        // fits "10". An empty prefix takes the first row.
        if (tracks->itemText(i).startsWith(prefix)) {
            tracks->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

bool shows_final_status(const ProcessRunner *runner)
{
    const QString status = runner->status_label->text();
    // A failed job counts as final too, so true from the waiting helpers means that an outcome is
    // shown, not that the job succeeded. The cleared text and any status without one of these
    // marks at its start keep them waiting.
    return status.startsWith(QStringLiteral("✅")) || status.startsWith(QStringLiteral("❌"));
}

} // namespace reelsmith::test
