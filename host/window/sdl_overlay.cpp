/*
 * Draws overlay shapes as SDL triangles and filled rectangles. Public calls take view or drawable
 * coordinates and map them once, before any geometry is built. Lines and arcs end up in quad,
 * which works purely in drawable pixels; polylines and rectangle outlines are built from lines,
 * and a full circle outline is an arc of one turn.
 */
#include "host/window/sdl_overlay.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace kelvarune {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kQuarterTurn = 1.5707963f;
constexpr int kMaxCircleSegments = 64;

SDL_Vertex vertex(OverlayPoint p, OverlayColor c) { return SDL_Vertex{{p.x, p.y}, {c.r, c.g, c.b, c.a}, {0.0f, 0.0f}}; }

// Turns start at the top and run clockwise, since y grows downwards: 0 is up and 0.25 is right.
OverlayPoint at_turn(OverlayPoint centre, float r, float turns) {
    const float a = turns * kTwoPi - kQuarterTurn;
    return {centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
}

}  // namespace

// Radius 50 gives 40 segments, radius 10 is raised to 12, and radii from 80 up get 64. The upper
// bound must match the vertex array in fill_circle.
int circle_segments(float radius) { return std::clamp(static_cast<int>(0.8f * radius), 12, kMaxCircleSegments); }

// The angles are in turns, so half a turn at radius 100 gives 50 segments.
int arc_segments(float radius, float start, float end) {
    return std::clamp(static_cast<int>(radius * (end - start)), 8, 96);
}

void SdlOverlay::quad(OverlayPoint p0, OverlayPoint p1, float t, OverlayColor color) {
    const float dx = p1.x - p0.x;
    const float dy = p1.y - p0.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // A zero-length segment has no direction, and the normal below would divide by zero.
    if (len == 0.0f) return;
    // The normal is half the width long, so corners lie on both sides of the line: from (0,0) to
    // (10,0) with t = 4 they sit at y = 2 and y = -2.
    const float nx = -dy / len * t / 2.0f;
    const float ny = dx / len * t / 2.0f;
    const SDL_Vertex v[4] = {vertex({p0.x + nx, p0.y + ny}, color), vertex({p1.x + nx, p1.y + ny}, color),
                             vertex({p1.x - nx, p1.y - ny}, color), vertex({p0.x - nx, p0.y - ny}, color)};
    static constexpr int kIndices[6] = {0, 1, 2, 0, 2, 3};
    // Untextured geometry uses the renderer's draw blend mode, which other drawing can change, so
    // it is set before each draw.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, nullptr, v, 4, kIndices, 6);
}

void SdlOverlay::line(float x0, float y0, float x1, float y1, float t, OverlayColor color, OverlaySpace space) {
    quad(map(x0, y0, space), map(x1, y1, space), thickness(t, space), color);
}

void SdlOverlay::polyline(const OverlayPoint* points, size_t count, float t, OverlayColor color, OverlaySpace space) {
    if (!points || count < 2) return;
    for (size_t i = 0; i + 1 < count; ++i) {
        line(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, t, color, space);
    }
    // The quads end squarely and leave a notch at bends; discs on the inner points fill it. The
    // radius is passed unscaled because fill_circle scales it.
    for (size_t i = 1; i + 1 < count; ++i) fill_circle(points[i].x, points[i].y, t / 2.0f, color, space);
}

// Corners are square: the rounding argument is ignored.
void SdlOverlay::fill_rect(float x, float y, float w, float h, float, OverlayColor color, OverlaySpace space) {
    const OverlayPoint p = map(x, y, space);
    const float s = scale(space);
    const SDL_FRect rect{p.x, p.y, w * s, h * s};
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
    SDL_RenderFillRectF(renderer_, &rect);
}

void SdlOverlay::stroke_rect(float x, float y, float w, float h, float, float t, OverlayColor color,
                             OverlaySpace space) {
    // Each edge is centred on the outline, so half the stroke falls outside the rectangle.
    line(x, y, x + w, y, t, color, space);
    line(x + w, y, x + w, y + h, t, color, space);
    line(x + w, y + h, x, y + h, t, color, space);
    line(x, y + h, x, y, t, color, space);
}

void SdlOverlay::fill_circle(float cx, float cy, float radius, OverlayColor color, OverlaySpace space) {
    const OverlayPoint c = map(cx, cy, space);
    const float r = radius * scale(space);
    const int n = circle_segments(r);
    // Sized for the largest segment count, with three vertices per triangle since no index list is
    // used.
    std::array<SDL_Vertex, kMaxCircleSegments * 3> v;
    for (int i = 0; i < n; ++i) {
        const float a0 = static_cast<float>(i) * kTwoPi / static_cast<float>(n);
        const float a1 = static_cast<float>(i + 1) * kTwoPi / static_cast<float>(n);
        v[3 * i] = vertex(c, color);
        v[3 * i + 1] = vertex({c.x + r * std::cos(a0), c.y + r * std::sin(a0)}, color);
        v[3 * i + 2] = vertex({c.x + r * std::cos(a1), c.y + r * std::sin(a1)}, color);
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, nullptr, v.data(), 3 * n, nullptr, 0);
}

void SdlOverlay::stroke_circle(float cx, float cy, float radius, float t, OverlayColor color, OverlaySpace space) {
    arc(cx, cy, radius, t, 0.0f, 1.0f, color, space);
}

void SdlOverlay::arc(float cx, float cy, float radius, float t, float start, float end, OverlayColor color,
                     OverlaySpace space) {
    const OverlayPoint c = map(cx, cy, space);
    // The segment count depends on the size on screen, so the radius is scaled first.
    const float r = radius * scale(space);
    const float w = thickness(t, space);
    const int n = arc_segments(r, start, end);
    OverlayPoint previous = at_turn(c, r, start);
    for (int i = 1; i <= n; ++i) {
        // Computing each angle from i avoids the drift of repeatedly adding a step.
        const OverlayPoint next = at_turn(c, r, start + static_cast<float>(i) * (end - start) / static_cast<float>(n));
        quad(previous, next, w, color);
        previous = next;
    }
}

}  // namespace kelvarune
