// Screen-span coverage: the still-open part of the view, cut into vertical
// spans by screen x, each with an upper and a lower boundary line. Surfaces
// are drawn front to back by handing one boundary line at a time to
// coverclip, which draws exactly the open area beyond the line and closes it.
#pragma once
#include <cstdint>

struct coverspan {
    float x;                 // where the span starts; it ends at the next node's x
    float top0, top1;        // upper boundary at the left and right end
    float bottom0, bottom1;  // lower boundary likewise
    int32_t next, prev;      // circular list through the head node 0
    int32_t splitkind;       // while clipping: -1 ordinary, 0 made on the upper, 1 on the lower boundary
    int32_t toptag, bottomtag;  // line that last set each boundary; -1 both when closed
};

constexpr int32_t MAXCOVERSPANS = 4096;
extern coverspan coverspans[MAXCOVERSPANS];
extern int32_t coverfreelist;
extern int32_t covernexttag;
// The method coverclip draws with (-1: draw nothing but still cover).
extern int32_t coverdrawmethod;
// Set when the node table ran out within the frame: the clip that found it
// full drew nothing, and the view stops drawing farther geometry.
extern int32_t coveroverflow;

// Replaces the coverage by a convex polygon of n (at least 3) points in
// level screen space, clockwise on screen.
void coverinit(const double* x, const double* y, int32_t n);
// Draws and covers the open area below the line when x0 < x1, above it when
// x0 > x1; nothing when x0 = x1.
void coverclip(float x0, float y0, float x1, float y1);
// 1 when an open span overlaps the open interval (xa, xb).
int32_t coveropen(float xa, float xb);
// Takes a free node, copies node into it and links it after node; its
// index, or -1 when none is free.
int32_t coversplit(int32_t node);
// Unlinks a node and puts it on the free list.
void coverrelease(int32_t node);
