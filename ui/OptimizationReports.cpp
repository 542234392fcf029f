/*
 * Turns optimisation state into console text and drawing data, each function standing alone.
 * fixedVertInfoLines groups fixed variable indices by vertex. gradientArrows reads a gradient or
 * direction vector as one 2D arrow per entity, with the smallest and largest arrow lengths.
 * energySettingsLines and timingCaptionLines read MainWindowSettings, and the former also global
 * flags, to list the settings in force.
 */
#include "ui/OptimizationReports.h"

#include "elements/Constants.h"
#include "elements/Settings.h"
#include "erdata/VariableIndex.h"

#include <QString>
#include <algorithm>
#include <cmath>

std::vector<std::string> fixedVertInfoLines(const std::vector<int>& fixedVariables)
{
    if (fixedVariables.empty())
        return {"no fixed verts"};
    struct Vertex
    {
        int index;
        bool x = false;
        bool y = false;
    };
    std::vector<Vertex> vertices;
    // Variable e belongs to vertex e/2, an x when even and a y when odd. Example: {0, 1, 5} gives
    // vertex 0 with both and vertex 2 with y only, so the lines are "verts 0 are fixed" and "vert
    // 2's y is fixed".
    for (int entry : fixedVariables) {
        const int v = entry / 2;
        // Vertices keep first-seen order through a linear search; a repeated entry only sets a
        // flag again.
        auto it = std::find_if(vertices.begin(), vertices.end(), [v](const Vertex& g) { return g.index == v; });
        if (it == vertices.end())
            it = vertices.insert(vertices.end(), Vertex{v});
        (entry % 2 == 0 ? it->x : it->y) = true;
    }
    std::string both = "verts";
    std::vector<std::string> lines;
    for (const Vertex& g : vertices) {
        if (g.x && g.y)
            both += " " + std::to_string(g.index);
        else
            lines.push_back("vert " + std::to_string(g.index) + (g.x ? "'s x is fixed" : "'s y is fixed"));
    }
    // The "are fixed" line always comes first, even when no vertex has both coordinates fixed and
    // it names none.
    lines.insert(lines.begin(), both + " are fixed");
    return lines;
}

GradientArrows gradientArrows(const std::vector<int>& fixedVariables, int entityCount, int n, const double* v,
                              bool negate)
{
    GradientArrows out;
    // The index lookups get the fixed variables in ascending order whatever order the caller kept.
    std::vector<int> sorted = fixedVariables;
    std::sort(sorted.begin(), sorted.end());
    for (int d = 0; d < entityCount; ++d) {
        int xi = 2 * d;
        int yi = 2 * d + 1;
        // Without fixed variables v is the full vector, so x sits at 2d and y at 2d+1.
        if (!sorted.empty()) {
            xi = xVariableIndex(d, sorted);
            yi = yVariableIndex(d, sorted);
        }
        Point2 arrow;
        // Both places are checked together, so one bad place zeroes both components of that
        // entity's arrow.
        if (xi >= 0 && yi >= 0 && xi < n && yi < n)
            arrow = Point2(v[xi], v[yi]);
        // Norms are taken before negation and include zero arrows. Example: n = 4, v = {3, 4, 0,
        // 0}, two entities, nothing fixed gives arrows (3, 4) and (0, 0), minNorm 0 and maxNorm 5.
        const double norm = std::hypot(arrow.x, arrow.y);
        // The first entity seeds both bounds; with no entities they stay 0 and arrows is empty.
        if (d == 0) {
            out.minNorm = out.maxNorm = norm;
        } else {
            out.minNorm = std::min(out.minNorm, norm);
            out.maxNorm = std::max(out.maxNorm, norm);
        }
        out.arrows.push_back(negate ? Point2(-arrow.x, -arrow.y) : arrow);
    }
    return out;
}

namespace {

std::string format(const char* fmt, double value)
{
    // printf-style formatting through Qt, so "%f" writes six decimals: 1.5 becomes "1.500000".
    return QString::asprintf(fmt, value).toStdString();
}

std::string formatInt(const char* fmt, int value)
{
    return QString::asprintf(fmt, value).toStdString();
}

} // namespace

std::vector<std::string> energySettingsLines(const MainWindowSettings& s)
{
    std::vector<std::string> l;
    l.push_back(s.uniformEnergyEvaluation ? "Uniform Energy Evaluation" : "OLD Energy Evaluation");
    l.push_back(format("Expected length:%f", s.expectedLength));
    // These lines appear only when either weight is positive; of the L powers the first set flag
    // among 8, 4 and 2 is reported, and with none set there is no line.
    if (s.wAR > 0 || s.wAD > 0) {
        if (s.useLPower8)
            l.push_back("Use L power 8 AD and AR");
        else if (s.useLPower4)
            l.push_back("Use L power 4 AD and AR");
        else if (s.useLPower2)
            l.push_back("Use L power 2 AD and AR");
        l.push_back(s.useLengthDiff ? "Use Length Diff" : "Use Area Diff");
        if (s.wAD > 0) {
            l.push_back(format("Digon weights:%f", s.digonWeight));
            l.push_back(format("Digon length scale:%f", s.digonLengthScale));
            const int mode = s.expectedLengthMode;
            // Each table lookup is guarded by its range, so an out-of-range mode or type adds no
            // line instead of reading past the names.
            if (mode >= 0 && mode < 5)
                l.push_back(expectedLengthModeNames[mode]);
            if (mode == 0 || mode == 1)
                l.push_back(formatInt("Max Area Card:%d", s.maxAreaCard));
            if (mode == 4)
                l.push_back(format("Max L ratio:%f", s.maxLRatio));
        }
    }
    if (s.wPS > 0) {
        if (g_psType >= 0 && g_psType < 8)
            l.push_back(std::string("PS Type ") + psTypeNames[g_psType]);
        l.push_back(g_treatMonogonAsLineSegment ? "Treate Monogons Line Segments" : "Treate Monogons Circles");
        l.push_back(g_useNewFunctionFInPS ? "Use new funcion f in PS" : "Use old funcion f in PS");
        // PS types 0 to 5 report the gamma, exponent and buffer scales, 6 and 7 the spring values;
        // other types report neither.
        if (g_psType >= 0 && g_psType <= 5) {
            l.push_back(format("Gamma scale:%f", s.psExpectGamma));
            l.push_back(format("Exp scalar K:%f", s.psExpectExpK));
            l.push_back(format("BufferScale:%f", s.ocBufferScale));
        } else if (g_psType == 6 || g_psType == 7) {
            l.push_back(format("Spring P: %f", s.springP));
            l.push_back(format("Spring C: %f", s.springC));
            l.push_back(s.useAttractionPS ? "Use Attraction in PS" : "Not use Attraction in PS");
        }
    }
    l.push_back(g_animateOptimization ? "Animate optimization procedure" : "NO animation");
    if (g_optimizeWithReordering) {
        l.push_back("HLBFGS with swapping");
        static const char* const swapNames[] = {"Swapping with all energy", "Swapping with only TO",
                                                "Swapping with only GEO"};
        if (g_swapEnergyType >= 0 && g_swapEnergyType <= 2)
            l.push_back(swapNames[g_swapEnergyType]);
    } else {
        l.push_back("NO swapping");
    }
    l.push_back(g_toInLineSearch ? "HLBFGS With TO in linesearch" : "HLBFGS NO TO in linesearch");
    l.push_back(g_toInGradient ? "HLBFGS Gradient with TO" : "HLBFGS Gradient NO TO");
    static const char* const toNames[] = {"Use continuous TO",         "Use discrete TO",
                                          "Use ARsub TO",              "Use continuous TO + ARSub TO",
                                          "Use Discrete TO + ARsub TO", "Use continuous TO + Discrete TO"};
    if (g_toType >= 0 && g_toType <= 5)
        l.push_back(toNames[g_toType]);
    l.push_back(g_brentToInLineSearch ? "Brent With TO in linesearch" : "Brent NO TO in linesearch");
    return l;
}

std::vector<std::string> timingCaptionLines(double seconds, const MainWindowSettings& s)
{
    // Six significant digits in %g style: 12.3456789 gives "12.3457" and 2.5 gives "2.5".
    auto number = [](double v) { return QString::number(v, 'g', 6).toStdString(); };
    std::vector<std::string> lines = {"Opt time:" + number(seconds)};
    const std::pair<const char*, double> weights[] = {
        {"AR", s.wAR}, {"AD", s.wAD}, {"PS", s.wPS}, {"TO", s.wTO}, {"DD", s.wDD}};
    // Weights follow the fixed order AR, AD, PS, TO, DD, and zero or negative ones are left out.
    // Example: 2.5 seconds with wAR 1 and wPS 0.5 gives "Opt time:2.5", "AR:1", "PS:0.5".
    for (const auto& [name, w] : weights)
        if (w > 0)
            lines.push_back(std::string(name) + ":" + number(w));
    return lines;
}
