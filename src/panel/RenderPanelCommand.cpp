#include "panel/RenderPanelCommand.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include "desktop/QtMainLoop.h"
#include "panel/Panel.h"
#include "panel/PanelStyle.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/Setting.h"
#include "usage/Store.h"

namespace brimwell::panel::RenderPanelCommand {
namespace {

constexpr double scale = 2;

}  // namespace

bool render(const std::filesystem::path& png, bool settings, bool dark) {
    // The same look on every machine: the portable style and an explicit palette.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(dark ? PanelStyle::darkPalette()
                                  : QApplication::style()->standardPalette());

    desktop::QtMainLoop loop;
    platform::Defaults defaults(platform::Paths::settingsFile());
    const platform::Subscription claudeDir = platform::Setting::followClaudeDir(defaults);
    usage::Store store(loop, defaults);
    {
        // Wait for the first scan's publication.
        QEventLoop wait;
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
    image.fill(panel.palette().color(QPalette::Window));
    panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.save(QString::fromStdString(png.string()), "PNG");
}

std::optional<int> run(int argc, char** argv) {
    int at = 0;
    bool settings = false, dark = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--render-panel") == 0 && at == 0) at = i + 1;
        settings = settings || std::strcmp(argv[i], "--settings") == 0;
        dark = dark || std::strcmp(argv[i], "--dark") == 0;
    }
    if (at == 0) return std::nullopt;
    if (at >= argc || argv[at][0] == '\0' || std::strncmp(argv[at], "--", 2) == 0) {
        std::fprintf(stderr, "brimwell: --render-panel needs the path of the PNG to write\n");
        return 2;
    }
    // The picture needs no display, whatever the session offers.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (!render(argv[at], settings, dark)) {
        std::fprintf(stderr, "brimwell: could not write %s\n", argv[at]);
        return 1;
    }
    return 0;
}

}  // namespace brimwell::panel::RenderPanelCommand
