// Build tool: draws the program's launcher icon (a page with a folded corner and a clock) as PNG files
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

struct Point
{
    double x, y;
};

double DistanceToSegment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

/// True when `p` lies inside the convex polygon `poly` (corners in clockwise screen order).
bool InsideConvex(Point p, const Point* poly, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const Point a = poly[i], b = poly[(i + 1) % n];
        if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) < 0)
            return false;
    }
    return true;
}

double DistanceToOutline(Point p, const Point* poly, int n)
{
    double d = 1e9;
    for (int i = 0; i < n; ++i)
        d = std::min(d, DistanceToSegment(p, poly[i], poly[(i + 1) % n]));
    return d;
}

/// The icon at one point of the unit square: colour and whether anything is drawn there.
/// `detail` is false for small sizes, which leave out the text lines and the clock's ticks.
bool Sample(Point p, bool detail, Colour& out)
{
    const Colour outline{0.24, 0.27, 0.33}, paper{0.98, 0.98, 0.97}, fold{0.82, 0.85, 0.89},
        lines{0.62, 0.66, 0.72}, ring{0.16, 0.44, 0.84}, face{1.0, 1.0, 1.0}, hands{0.12, 0.16, 0.23};
    const double stroke = detail ? 0.025 : 0.045;

    // The clock lies on top of the page.
    const Point centre{0.66, 0.66};
    const double radius = 0.30;
    const double r = std::hypot(p.x - centre.x, p.y - centre.y);
    if (r <= radius)
    {
        if (r > radius - (detail ? 0.065 : 0.09))
            out = ring;
        else if (DistanceToSegment(p, centre, {centre.x, centre.y - 0.17}) < (detail ? 0.024 : 0.04) ||
                 DistanceToSegment(p, centre, {centre.x + 0.13, centre.y}) < (detail ? 0.024 : 0.04) ||
                 r < 0.035)
            out = hands;
        else
        {
            out = face;
            if (detail)
                for (int hour = 0; hour < 12; hour += 3)
                {
                    const double angle = hour * M_PI / 6;
                    const Point outer{centre.x + 0.21 * std::sin(angle), centre.y - 0.21 * std::cos(angle)};
                    const Point inner{centre.x + 0.17 * std::sin(angle), centre.y - 0.17 * std::cos(angle)};
                    if (DistanceToSegment(p, inner, outer) < 0.015)
                        out = hands;
                }
        }
        return true;
    }

    const Point page[] = {{0.14, 0.06}, {0.50, 0.06}, {0.66, 0.22}, {0.66, 0.80}, {0.14, 0.80}};
    const Point flap[] = {{0.50, 0.06}, {0.66, 0.22}, {0.50, 0.22}};
    if (!InsideConvex(p, page, 5))
        return false;
    if (DistanceToOutline(p, page, 5) < stroke)
        out = outline;
    else if (InsideConvex(p, flap, 3))
        out = DistanceToOutline(p, flap, 3) < stroke * 0.8 ? outline : fold;
    else
    {
        out = paper;
        if (detail)
            for (double y : {0.30, 0.40, 0.50})
                if (p.x > 0.22 && p.x < (y < 0.35 ? 0.44 : 0.34) && std::fabs(p.y - y) < 0.018)
                    out = lines;
    }
    return true;
}

wxImage Draw(int size)
{
    const int grid = 4; // samples per pixel and axis
    const bool detail = size >= 32;
    wxImage image(size, size);
    image.InitAlpha();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            double r = 0, g = 0, b = 0, covered = 0;
            for (int sy = 0; sy < grid; ++sy)
                for (int sx = 0; sx < grid; ++sx)
                {
                    const Point p{(x + (sx + 0.5) / grid) / size, (y + (sy + 0.5) / grid) / size};
                    Colour c;
                    if (Sample(p, detail, c))
                    {
                        r += c.r, g += c.g, b += c.b;
                        covered += 1;
                    }
                }
            if (covered > 0)
                image.SetRGB(x, y, static_cast<unsigned char>(std::lround(255 * r / covered)),
                             static_cast<unsigned char>(std::lround(255 * g / covered)),
                             static_cast<unsigned char>(std::lround(255 * b / covered)));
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
