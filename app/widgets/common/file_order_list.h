#pragma once

#include <QWidget>

class QListWidget;
class QPushButton;

namespace reelsmith {

class MultiFileDropZone;

// The ordered inputs of a MultiFileDropZone as a list under it: one entry per file (its name, the
// full path as tool tip), in the zone's order. An entry is moved by dragging it within the list or
// with "Move Up" / "Move Down", and taken out with "Remove"; each change goes to the zone, whose
// files_changed then tells the page. Hidden while the zone holds no file.
class FileOrderList : public QWidget
{
    Q_OBJECT

public:
    explicit FileOrderList(MultiFileDropZone *zone, QWidget *parent = nullptr);

    QListWidget *list = nullptr;
    QPushButton *up_btn = nullptr;
    QPushButton *down_btn = nullptr;
    QPushButton *remove_btn = nullptr;

private:
    // Shows files; a list that already shows them (after a move within it) is kept as it is.
    void _fill(const QStringList &files);
    // After rows moved within the list's model (a drag or a button), or after the removal that ends
    // a drag done as a copy: the zone takes the order the list shows.
    void _take_order();
    void _move_current(int step);
    void _remove_current();
    void _update_buttons();
    QStringList _shown_paths() const;

    MultiFileDropZone *_zone = nullptr;
    bool _filling = false;
};

} // namespace reelsmith
