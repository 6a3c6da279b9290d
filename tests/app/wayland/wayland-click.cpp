// Clicks at a point of a wlroots compositor's screen through a virtual pointer, for tests on
// headless sessions that have no pointer of their own.
//
//   wayland-click X Y WIDTH HEIGHT   (WIDTH x HEIGHT: the screen the point is on)
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        globals->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void globalRemoved(void*, wl_registry*, uint32_t) {
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: wayland-click X Y WIDTH HEIGHT\n");
        return 2;
    }
    const auto arg = [&](int i) {
        return static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10));
    };
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland-click: no Wayland display\n");
        return 1;
    }
    Globals globals;
    const wl_registry_listener listener{global, globalRemoved};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &globals);
    wl_display_roundtrip(display);
    if (!globals.manager) {
        std::fprintf(stderr, "wayland-click: the compositor offers no virtual pointer\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
    wl_display_roundtrip(display);
    // The seat gained a pointer: clients take theirs before it moves. Each step then waits for
    // the clients to see it, as a hand would: over the point, then down, then up.
    const auto settle = [&](useconds_t pause) {
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
        usleep(pause);
    };
    settle(500000);
    uint32_t time = 1;
    const uint32_t x = arg(1), y = arg(2), width = arg(3), height = arg(4);
    zwlr_virtual_pointer_v1_motion_absolute(pointer, time, x > 0 ? x - 1 : x + 1, y, width, height);
    settle(100000);
    zwlr_virtual_pointer_v1_motion_absolute(pointer, time += 10, x, y, width, height);
    settle(100000);
    zwlr_virtual_pointer_v1_button(pointer, time += 10, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    settle(50000);
    zwlr_virtual_pointer_v1_button(pointer, time += 50, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    settle(0);
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
    if (globals.seat) wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
