// Shows the status item on the desktop it runs on, for looking at it by eye and taking
// screenshots: `tray_demo [--window] [--dark] [--dials N] [--text TEXT] [--print]`. Two dials
// by default; --text shows the title presentation instead; --print writes sample() and each
// click to standard output. Runs until it is ended or "Quit Brimwell" is chosen.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "drawing/DialStrip.h"
#include "tray/StatusItemFactory.h"

using namespace brimwell;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.contains("--window")) qputenv("BRIMWELL_STATUS", "window");
    const bool dark = args.contains("--dark");
    const qsizetype dialsAt = args.indexOf("--dials");
    const int dials = dialsAt > 0 ? args.value(dialsAt + 1).toInt() : 2;
    const qsizetype titleAt = args.indexOf("--text");
    const QString title = titleAt > 0 ? args.value(titleAt + 1) : QString();

    tray::StatusItemEnvironment environment;
    environment.appearance = [dark] {
        return dark ? drawing::Appearance::dark : drawing::Appearance::light;
    };
    auto item = tray::createStatusItem(environment);
    item->clicked = [](const QRect& r) {
        std::printf("clicked %d,%d %dx%d\n", r.x(), r.y(), r.width(), r.height());
        std::fflush(stdout);
    };
    item->quitRequested = [] { QApplication::quit(); };
    item->setToolTip(QString("Brimwell\n%1 dials").arg(dials));
    if (!title.isEmpty()) {
        item->setTitle(title);
    } else {
        drawing::DialStrip strip;
        const double shares[] = {35, 82, 10, 60, 95};
        for (int i = 0; i < dials; ++i) strip.pairs.push_back({shares[i % 5], 0.25 + 0.15 * i});
        const QImage image = strip.render(
            item->scale(), dark ? drawing::Appearance::dark : drawing::Appearance::light, false);
        item->setPlaceholder(static_cast<int>(strip.pairs.size()));
        item->setPicture(image, dials);
    }
    if (args.contains("--print")) {
        auto* timer = new QTimer(&app);
        QObject::connect(timer, &QTimer::timeout, [&item] {
            const auto s = item->sample();
            std::printf("visible %d picture %d placeholder %d button %d\n", item->visible(),
                        s.picture, s.placeholder, s.button);
            std::fflush(stdout);
        });
        timer->start(1000);
    }
    return app.exec();
}
