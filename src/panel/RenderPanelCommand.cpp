/*
 * Draws the panel once into a PNG without a display. run forces the offscreen platform and creates
 * the QApplication that render needs. render fixes the style and palette, opens the settings and
 * the usage store as the app does, and blocks until the store has published its first scan. It
 * then lays out the panel at its size hint and paints it into an image at twice that size.
 */
#include "panel/RenderPanelCommand.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QTimer>

#include "desktop/QtMainLoop.h"
#include "panel/ControlStyle.h"
#include "panel/Panel.h"
#include "panel/PanelStyle.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/Setting.h"
#include "platform/Translate.h"
#include "usage/Store.h"

namespace brimwell::panel::RenderPanelCommand {
namespace {

// The image has twice the panel's pixels per side, so a 300×400 panel becomes 600×800.
constexpr double scale = 2;

}  // namespace

bool render(const std::filesystem::path& png, bool settings, bool dark) {
    // The same look on every machine: the portable style and an explicit palette.
    QApplication::setStyle(new ControlStyle);
    QApplication::setPalette(dark ? PanelStyle::darkPalette()
                                  : QApplication::style()->standardPalette());

    desktop::QtMainLoop loop;
    platform::Defaults defaults(platform::Paths::settingsFile());
    const platform::Subscription claudeDir = platform::Setting::followClaudeDir(defaults);
    usage::Store store(loop, defaults);
    {
        // Wait for the first scan's publication.
        QEventLoop wait;
        // The check is deferred onto wait's own loop; the exec below is skipped when the scan was
        // already published, since no further notice would come.
        auto published = store.observe([&] {
            QTimer::singleShot(0, &wait, [&] {
                if (store.updated()) wait.quit();
            });
        });
        if (!store.updated()) wait.exec();
    }

    Panel panel(store, defaults);
    panel.setEditing(settings);
    panel.aboutToShow();
    panel.resize(panel.sizeHint());

    QImage image(panel.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // The render below passes only DrawChildren, which leaves out the window background, so the
    // image is filled with the window colour first.
    image.fill(panel.palette().color(QPalette::Window));
    panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.save(QString::fromStdString(png.string()), "PNG");
}

int run(const std::filesystem::path& png, bool settings, bool dark) {
    // The picture needs no display, whatever the session offers.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps a reference to argc, so these must outlive app, which they do as locals
    // of run.
    int argc = 1;
    char name[] = "brimwell";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    if (!render(png, settings, dark)) {
        std::fprintf(
            stderr, "%s\n",
            platform::fill(platform::translate("brimwell: could not write %s"), {png.string()})
                .c_str());
        return 1;
    }
    return 0;
}

}  // namespace brimwell::panel::RenderPanelCommand
