// Renders an SVG icon to a square PNG at build time: rendericon <in.svg> <out.png> <pixels>.
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("usage: rendericon <in.svg> <out.png> <pixels>\n", stderr);
        return 2;
    }
    // Text without a leading number gives 0, so the test below turns away "abc" as well as "0" and
    // "-5", while "64px" counts as 64.
    const int pixels = std::atoi(argv[3]);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid() || pixels <= 0) {
        std::fprintf(stderr, "rendericon: cannot render %s at %s pixels\n", argv[1], argv[3]);
        return 1;
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // With no target rectangle the drawing is scaled to the whole image, so a non-square SVG comes
    // out stretched.
    renderer.render(&painter);
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
