#pragma once

#include "app/engine/system/update_check.h"
#include "app/pages/page.h"

#include <QString>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;

namespace reelsmith {

// The version, the author, links, the licence notes, the technologies and the update check.
class AboutPage : public Page
{
    Q_OBJECT

public:
    explicit AboutPage(QWidget *parent = nullptr);
    ~AboutPage() override;

    // How the next check asks; tests point it at a server of their own.
    UpdateCheckOptions update_check_options;
    // Opens a web address in the system's browser.
    std::function<bool(const QUrl &url)> open_url = _default_open_url;

    QLabel *update_label() const { return _update_label; }
    QPushButton *check_button() const { return _check_btn; }
    QPushButton *download_button() const { return _download_btn; }
    const UpdateChecker *checker() const { return _checker; }

    void _check_updates();
    void _on_update_result(const QString &first, const QString &second);

private:
    static bool _default_open_url(const QUrl &url);

    UpdateChecker *_checker = nullptr;
    QLabel *_update_label = nullptr;
    QPushButton *_check_btn = nullptr;
    QPushButton *_download_btn = nullptr;
};

} // namespace reelsmith
