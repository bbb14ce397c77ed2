#pragma once

#include <QHash>
#include <QIconEngine>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVector>

// An icon read from an image file that holds several sizes (a Windows .ico), decoding each size
// the first time something asks for it. QIcon's own engine decodes every image of an .ico when
// the icon is made, the largest included, although a window system asks for one or two sizes
// (Windows: the small and the large icon; the offscreen platform: none).
class OnDemandIconEngine : public QIconEngine
{
public:
    // Reads the list of sizes in `path`; nothing is decoded yet.
    explicit OnDemandIconEngine(const QString& path);

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine* clone() const override;
    void virtual_hook(int id, void* data) override;

private:
    struct Image
    {
        int index;
        QSize size;
    };

    // The image that best serves `size`: the smallest that covers it, else the largest; the
    // decoded pixmap is in m_decoded. Images that fail to decode drop out of the list.
    const Image* best_image(const QSize& size);
    static QSize fitted(const QSize& image, const QSize& wanted);

    QString m_path;
    QVector<Image> m_images; // smallest area first
    QHash<int, QPixmap> m_decoded;
};
