// The link table read as runs of links that relaxation can take several at a time and still give
// the bits of one link after another in table order. Links that share no node commute, so a run
// qualifies when its links fall into independent chains, each link of a chain starting where the
// one before ended, and the chains are relaxed side by side, one link of each at a time. Every
// shape is recognised from the offsets alone, so that any table stays correct:
//   chains: chains of equal length, each link from one node to the next, on runs of nodes that
//     follow each other without overlapping (the horizontal links of a sheet's rows);
//   columns: consecutive links whose first ends are consecutive nodes and whose second ends lie
//     k nodes further, k links a row: k chains down the columns (the vertical links of a sheet);
//   diagonals: rows of L such links whose second ends lie one node further than the next row's
//     first, rows at least L + 1 nodes apart: a link ends where the link one row down and one
//     column on starts (the diagonal links of a sheet). The chains along the diagonals differ in
//     length; lane c takes row r's link (r + c) mod L, the tail of one diagonal and then the head
//     of another, so that every lane is as long and no two lanes ever meet;
//   disjoint: consecutive links as for columns with the second ends at least four nodes away, so
//     that any four in a row share no node, taken four at a time;
// Everything else is a single run, relaxed one link at a time.
#pragma once

#include <stdint.h>

#include "cloth/ClothState.h"

typedef uint8_t LinkRunKind;
enum : uint8_t { LinkRunSingle, LinkRunDisjoint, LinkRunChains, LinkRunDiagonals };

// Links [first, first + count * length) of the table.
struct LinkRun {
    int32_t first;
    int32_t count;   // links of a single or disjoint run, lanes of the other kinds
    int32_t length;  // links per lane; 1 for single and disjoint runs
    // Lanes only: links from one lane's first link to the next lane's, and from a link of a lane
    // to its next; floats from a link's first end to its second, which is the next link's first.
    int32_t laneStride;
    int32_t linkStep;
    int32_t nodeStep;
    LinkRunKind kind;
    uint8_t sameRest;  // every link of the run has the rest length `rest`
    float rest;
};

// The run that starts at link `first` of a table of `count` links.
LinkRun linkRunAt(const ClothLink *links, int32_t first, int32_t count);

inline int32_t linkRunSize(const LinkRun &run) {
    return run.count * run.length;
}
