#pragma once
// The hidden-surface benchmark's drawing side, shared by the benchmark program (its in-process
// runs) and the drawing process it starts for the whole-process runs (hidden3d_draw): the
// plot library started once, and a plot structure drawn into an SVG file through the renderer.

#include <string>

#include "tovu/dag.h"

// Starts the expression library and installs the hidden-surface stage (once a process).
void hidden3d_setup();

// Draws the structure into an SVG file: "" when done, else what went wrong.
std::string hidden3d_render_svg(Dag structure, const std::string& out);
