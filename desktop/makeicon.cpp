// Build tool: draws the program's launcher icon (the clock of the window icon) as PNG files
// of the sizes given, into <out>/<N>x<N>/apps/qvtouch.png. Needs no display.
//
//   makeicon OUTDIR SIZE...
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>

namespace
{

struct Colour
{
    double r, g, b;
};

Colour Lerp(Colour a, Colour b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

/// The icon at one point of a 32 x 32 canvas: the window icon's clock (a blue rim, hour marks, hands at
/// ten past ten, a soft shadow to the lower right), so that launcher and window show the same picture.
/// Sets the colour (0..255) and returns the opacity (0..1).
double Sample(double x, double y, Colour& out)
{
    const double cx = 16.0, cy = 15.0;
    const double r = std::hypot(x - cx, y - cy);
    if (r > 14.5)
    {
        out = {60, 60, 70};
        return std::hypot(x - cx - 1.2, y - cy - 1.2) <= 14.5 ? 0.5 : 0.0;
    }
    if (r > 12.0)
    {
        out = Lerp({110, 160, 245}, {20, 50, 140}, (y - (cy - 14.5)) / 29.0);
        return 1.0;
    }
    out = Lerp({255, 255, 255}, {205, 220, 245}, std::min(1.0, std::hypot(x - 11.0, y - 9.0) / 20.0));
    for (int hour = 0; hour < 12; ++hour)
    {
        const double angle = hour * M_PI / 6;
        const double mx = cx + std::sin(angle) * 10.3, my = cy - std::cos(angle) * 10.3;
        if (std::hypot(x - mx, y - my) < (hour % 3 == 0 ? 1.0 : 0.6))
        {
            out = {40, 50, 80};
            return 1.0;
        }
    }
    if (DistanceToSegment(x, y, cx, cy, cx - 5.2, cy - 3.0) < 1.1 ||
        DistanceToSegment(x, y, cx, cy, cx + 4.6, cy - 7.9) < 0.8)
        out = {25, 30, 50};
    else if (r < 1.4)
        out = {200, 30, 30};
    return 1.0;
}

wxImage Draw(int size)
{
    const int grid = 4; // samples per pixel and axis
    wxImage image(size, size);
    image.InitAlpha();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            double r = 0, g = 0, b = 0, covered = 0;
            for (int sy = 0; sy < grid; ++sy)
                for (int sx = 0; sx < grid; ++sx)
                {
                    Colour c;
                    const double a = Sample(32.0 * (x + (sx + 0.5) / grid) / size,
                                            32.0 * (y + (sy + 0.5) / grid) / size, c);
                    r += c.r * a, g += c.g * a, b += c.b * a;
                    covered += a;
                }
            if (covered > 0)
                image.SetRGB(x, y, static_cast<unsigned char>(std::lround(r / covered)),
                             static_cast<unsigned char>(std::lround(g / covered)),
                             static_cast<unsigned char>(std::lround(b / covered)));
            image.SetAlpha(x, y, static_cast<unsigned char>(std::lround(255 * covered / (grid * grid))));
        }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: makeicon OUTDIR SIZE...\n");
        return 2;
    }
    wxInitializer init;
    if (!init.IsOk())
        return 1;
    wxImage::AddHandler(new wxPNGHandler);
    for (int i = 2; i < argc; ++i)
    {
        const int size = std::atoi(argv[i]);
        if (size < 8 || size > 1024)
        {
            std::fprintf(stderr, "makeicon: bad size %s\n", argv[i]);
            return 2;
        }
        const wxString dir = wxString::Format("%s/%dx%d/apps", argv[1], size, size);
        if (!wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL) ||
            !Draw(size).SaveFile(dir + "/qvtouch.png", wxBITMAP_TYPE_PNG))
        {
            std::fprintf(stderr, "makeicon: cannot write %s/qvtouch.png\n", (const char*)dir.utf8_str());
            return 1;
        }
    }
    return 0;
}
