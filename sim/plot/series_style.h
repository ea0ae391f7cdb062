// How each series of the run plot is drawn. One element alone: a colour
// per signal. Several: a colour per element and a line style per signal.
#pragma once

#include <string>

#include "sim/plot/svg_plot.h"

namespace korvalin::sim {

// Flags (1 or 0 at each step) are drawn as shading and marks, not lines.
bool isFlag(PlotSeries::Kind kind);
// The panel a line is drawn in: 0 reference and feedback, 1 the output,
// 2 the difference y - yf.
std::size_t panelOf(PlotSeries::Kind kind);
// The float baseline's lines, drawn wide and light under the block's.
bool isBaseline(PlotSeries::Kind kind);

// A line's stroke attributes: colour, width, opacity and dash.
std::string strokeOf(const PlotSeries &series, bool oneElement);
// The legend's sample of the series' signal, drawn as its lines are: in
// its colour for one element, in a neutral one for several; and the
// signal's name there.
std::string legendStrokeOf(const PlotSeries &series, bool oneElement);
const char *signalName(PlotSeries::Kind kind);
// The colour of an element's lines and lanes (several elements).
const char *elementColour(std::size_t element);

}  // namespace korvalin::sim
