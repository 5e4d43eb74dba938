#include "Platform/Linux/X11TrayPainter.h"

#include "Platform/Linux/XcbOwned.h"

#include <QGuiApplication>

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace {

const xcb_visualtype_t* visualType(const xcb_setup_t* setup, xcb_visualid_t visual, std::uint8_t* depthOut)
{
    for (auto roots = xcb_setup_roots_iterator(setup); roots.rem; xcb_screen_next(&roots))
        for (auto depths = xcb_screen_allowed_depths_iterator(roots.data); depths.rem; xcb_depth_next(&depths))
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == visual) {
                    *depthOut = depths.data->depth;
                    return visuals.data;
                }
    return nullptr;
}

// Whether the server takes 32-bit pixmaps as 32 bits a pixel in the byte order of this machine's
// premultiplied ARGB images.
bool takesImagesAsTheyAre(const xcb_setup_t* setup)
{
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == 32) return formats.data->bits_per_pixel == 32;
    return false;
}

bool isArgb32(const xcb_render_pictforminfo_t& format)
{
    const xcb_render_directformat_t& d = format.direct;
    return format.type == XCB_RENDER_PICT_TYPE_DIRECT && format.depth == 32 && d.alpha_shift == 24 && d.alpha_mask == 0xff
           && d.red_shift == 16 && d.red_mask == 0xff && d.green_shift == 8 && d.green_mask == 0xff && d.blue_shift == 0
           && d.blue_mask == 0xff;
}

}  // namespace

struct X11TrayPainter::State {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
    int width = 0;
    int height = 0;
    // Where the pixels go: the window itself (it has alpha), or a pixmap composited over it.
    xcb_drawable_t target = 0;
    xcb_gcontext_t gc = 0;
    bool composited = false;
    xcb_pixmap_t pixmap = 0;
    xcb_render_picture_t pixmapPicture = 0;
    xcb_render_picture_t windowPicture = 0;

    ~State()
    {
        if (!c) return;
        if (pixmapPicture) xcb_render_free_picture(c, pixmapPicture);
        // Gone with the window when the window went first: the error is taken here, not logged.
        if (windowPicture) XcbOwned<xcb_generic_error_t>(xcb_request_check(c, xcb_render_free_picture_checked(c, windowPicture)));
        if (pixmap) xcb_free_pixmap(c, pixmap);
        if (gc) xcb_free_gc(c, gc);
        xcb_flush(c);
    }
};

X11TrayPainter::X11TrayPainter(std::unique_ptr<State> state) : d(std::move(state)) { }

X11TrayPainter::~X11TrayPainter() = default;

std::unique_ptr<X11TrayPainter> X11TrayPainter::make(quintptr window, int width, int height)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || !window || width <= 0 || height <= 0) return nullptr;
    // One request of the whole picture.
    if (24 + std::uint64_t(width) * std::uint64_t(height) * 4 > std::uint64_t(xcb_get_maximum_request_length(c)) * 4)
        return nullptr;
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (!takesImagesAsTheyAre(setup)) return nullptr;
    const XcbOwned<xcb_get_window_attributes_reply_t> attributes{
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(window)), nullptr)};
    if (!attributes) return nullptr;
    std::uint8_t depth = 0;
    const xcb_visualtype_t* visual = visualType(setup, attributes->visual, &depth);
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return nullptr;

    auto state = std::make_unique<State>();
    state->c = c;
    state->window = xcb_window_t(window);
    state->width = width;
    state->height = height;
    if (depth == 32) {
        if (visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff) return nullptr;
        state->target = state->window;
    } else {
        const xcb_query_extension_reply_t* render = xcb_get_extension_data(c, &xcb_render_id);
        if (!render || !render->present) return nullptr;
        const XcbOwned<xcb_render_query_pict_formats_reply_t> formats{
            xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr)};
        if (!formats) return nullptr;
        std::optional<xcb_render_pictformat_t> argb, ofWindow;
        for (auto it = xcb_render_query_pict_formats_formats_iterator(formats.get()); it.rem; xcb_render_pictforminfo_next(&it))
            if (!argb && isArgb32(*it.data)) argb = it.data->id;
        for (auto screens = xcb_render_query_pict_formats_screens_iterator(formats.get()); screens.rem && !ofWindow;
             xcb_render_pictscreen_next(&screens))
            for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem && !ofWindow;
                 xcb_render_pictdepth_next(&depths))
                for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem;
                     xcb_render_pictvisual_next(&visuals))
                    if (visuals.data->visual == attributes->visual) {
                        ofWindow = visuals.data->format;
                        break;
                    }
        if (!argb || !ofWindow) return nullptr;
        const xcb_render_picture_t windowPicture = xcb_generate_id(c);
        if (const XcbOwned<xcb_generic_error_t> error{
                xcb_request_check(c, xcb_render_create_picture_checked(c, windowPicture, state->window, *ofWindow, 0, nullptr))})
            return nullptr;
        state->windowPicture = windowPicture;
        state->composited = true;
        state->pixmap = xcb_generate_id(c);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        xcb_create_pixmap(c, 32, state->pixmap, screen->root, std::uint16_t(width), std::uint16_t(height));
        state->pixmapPicture = xcb_generate_id(c);
        xcb_render_create_picture(c, state->pixmapPicture, state->pixmap, *argb, 0, nullptr);
        state->target = state->pixmap;
    }
    state->gc = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, state->gc, state->target, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    return std::unique_ptr<X11TrayPainter>(new X11TrayPainter(std::move(state)));
}

bool X11TrayPainter::show(const QImage& picture)
{
    if (picture.width() != d->width || picture.height() != d->height) return false;
    const QImage pixels = picture.format() == QImage::Format_ARGB32_Premultiplied && picture.bytesPerLine() == d->width * 4
                              ? picture
                              : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (pixels.bytesPerLine() != d->width * 4) return false;
    xcb_put_image(d->c, XCB_IMAGE_FORMAT_Z_PIXMAP, d->target, d->gc, std::uint16_t(d->width), std::uint16_t(d->height), 0, 0, 0,
                  32, std::uint32_t(pixels.sizeInBytes()), pixels.constBits());
    if (d->composited) {
        // As Qt's tray backing store shows a picture on a window without alpha: the window's own
        // background (its parent's, where the tray put it) first, the picture over it.
        xcb_clear_area(d->c, 0, d->window, 0, 0, std::uint16_t(d->width), std::uint16_t(d->height));
        xcb_render_composite(d->c, XCB_RENDER_PICT_OP_OVER, d->pixmapPicture, XCB_NONE, d->windowPicture, 0, 0, 0, 0, 0, 0,
                             std::uint16_t(d->width), std::uint16_t(d->height));
    }
    xcb_flush(d->c);
    return true;
}
