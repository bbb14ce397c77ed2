/*
 * Serves icon pixmaps from one image file, decoding an image when a request first needs it. The
 * constructor lists index and size of each image, sorted by area; best_image picks from that list
 * and fills m_decoded, and the sizing, pixmap and paint calls all go through it. An image that
 * turns out to be undecodable leaves the list for good, so the list can shrink with use. The file
 * is opened again for each decoding and must stay in place while the icon is in use.
 */
#include "app/on_demand_icon_engine.h"

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace {

// Single-image formats cannot jump, not even to their only image.
void go_to(QImageReader& reader, int index)
{
    if (index > 0)
        reader.jumpToImage(index);
}

// Opens a reader of its own, so the position of another reader never matters. The size is invalid
// if it cannot be told without decoding.
QSize size_at(const QString& path, int index)
{
    QImageReader reader(path);
    go_to(reader, index);
    return reader.size();
}

QImage image_at(const QString& path, int index)
{
    QImageReader reader(path);
    go_to(reader, index);
    return reader.read();
}

int area(const QSize& size)
{
    return size.width() * size.height();
}

} // namespace

OnDemandIconEngine::OnDemandIconEngine(const QString& path)
    : m_path(path)
{
    QImageReader reader(path);
    // A readable file whose format reports 0 images counts as one, max(0, 1) = 1; an unreadable
    // file gives 0 and leaves the list empty.
    const int count = std::max(reader.imageCount(), reader.canRead() ? 1 : 0);
    for (int index = 0; index < count; ++index) {
        QSize size = size_at(path, index);
        if (!size.isValid()) {
            // A format that cannot tell a size without decoding: decode it now.
            const QImage image = image_at(path, index);
            if (image.isNull())
                continue;
            size = image.size();
            // Kept, since the work is done; best_image then finds it without reading the file
            // again.
            m_decoded.insert(index, QPixmap::fromImage(image));
        }
        // The index in the file is stored because sorting breaks the link between list position
        // and file position.
        m_images.append({index, size});
    }
    // best_image relies on this order. Being stable, the sort leaves images of equal area in file
    // order, so the earlier one is preferred.
    std::stable_sort(
        m_images.begin(), m_images.end(), [](const Image& a, const Image& b) { return area(a.size) < area(b.size); });
}

// Compares areas. With squares of 16, 32 and 48 pixels, a request for 24x24 (576) takes the 32
// (1024), and one for 64x64 (4096) exceeds them all and takes the 48. The pointer leads into
// m_images, so use it before the next call, which may erase entries.
const OnDemandIconEngine::Image* OnDemandIconEngine::best_image(const QSize& size)
{
    while (!m_images.isEmpty()) {
        auto it = std::find_if(
            m_images.begin(), m_images.end(), [&](const Image& image) { return area(image.size) >= area(size); });
        if (it == m_images.end())
            it = m_images.end() - 1;
        if (m_decoded.contains(it->index))
            return &*it;
        const QImage image = image_at(m_path, it->index);
        if (!image.isNull()) {
            m_decoded.insert(it->index, QPixmap::fromImage(image));
            return &*it;
        }
        // The search starts over without the failed image. Each round returns or shortens the
        // list, so the loop ends, with null once nothing is left.
        m_images.erase(it);
    }
    return nullptr;
}

// For a wanted 24x24, an image of 16x16 stays as it is, and one of 48x24 becomes 24x12.
QSize OnDemandIconEngine::fitted(const QSize& image, const QSize& wanted)
{
    // Never larger than asked for, never enlarged.
    if (image.width() <= wanted.width() && image.height() <= wanted.height())
        return image;
    return image.scaled(wanted, Qt::KeepAspectRatio);
}

QSize OnDemandIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    const Image* image = best_image(size);
    return image ? fitted(image->size, size) : QSize();
}

QPixmap OnDemandIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State)
{
    const Image* image = best_image(size);
    if (!image)
        return {};
    // best_image has just made sure this entry exists; the copy is scaled below, while the cached
    // pixmap keeps its full size.
    QPixmap pixmap = m_decoded.value(image->index);
    const QSize actual = fitted(image->size, size);
    if (pixmap.size() != actual)
        pixmap = pixmap.scaled(actual, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The file holds normal images only; the style draws the disabled and selected looks from
    // them, as it does for any icon without images of its own for those modes.
    if (mode == QIcon::Disabled || mode == QIcon::Selected) {
        QStyleOption option;
        option.palette = QApplication::palette();
        pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
    }
    return pixmap;
}

void OnDemandIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    // Asks for device pixels: a 16x16 rectangle at ratio 1.5 requests 24x24, and dividing by the
    // ratio below gives 16x16 again for placing it.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : qreal(1);
    QPixmap pm = pixmap(rect.size() * ratio, mode, state);
    pm.setDevicePixelRatio(ratio);
    const QSize shown = pm.size() / ratio;
    // Centres the pixmap, as an image smaller than the rectangle is not enlarged.
    const QRect target(rect.x() + (rect.width() - shown.width()) / 2,
                       rect.y() + (rect.height() - shown.height()) / 2,
                       shown.width(),
                       shown.height());
    painter->drawPixmap(target, pm);
}

QString OnDemandIconEngine::key() const
{
    return QStringLiteral("OnDemandIconEngine");
}

// Copies the list and the pixmaps decoded so far; from then on each copy decodes for itself.
QIconEngine* OnDemandIconEngine::clone() const
{
    return new OnDemandIconEngine(*this);
}

void OnDemandIconEngine::virtual_hook(int id, void* data)
{
    switch (id) {
    case QIconEngine::AvailableSizesHook: {
        auto& argument = *static_cast<QIconEngine::AvailableSizesArgument*>(data);
        argument.sizes.clear();
        // Sizes are listed for the one combination the file has images for; other modes and states
        // get an empty list.
        if (argument.mode == QIcon::Normal && argument.state == QIcon::Off) {
            for (const Image& image : m_images)
                argument.sizes.append(image.size);
        }
        break;
    }
    // Judged by the current list, so an icon can become null later, once its last image has failed
    // to decode.
    case QIconEngine::IsNullHook:
        *static_cast<bool*>(data) = m_images.isEmpty();
        break;
    default:
        QIconEngine::virtual_hook(id, data);
    }
}
