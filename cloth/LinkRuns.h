// The link table read as runs of links that relaxation can take four at a time and still give
// the bits of one link after another in table order. Links that share no node commute, so two
// shapes of a grid's table qualify, each recognised from the offsets alone so that any table
// stays correct:
//   disjoint: consecutive links whose first ends are consecutive nodes and whose second ends are
//     consecutive nodes at least four nodes away, so that any four in a row share no node (the
//     vertical links of a sheet, the diagonal links of a row);
//   chains: chains of equal length, each link from one node to the next, on runs of nodes that
//     follow each other without overlapping (the horizontal links of a sheet's rows).
// Everything else is a single run, relaxed one link at a time.
#pragma once

#include <stdint.h>

#include "cloth/ClothState.h"

typedef uint8_t LinkRunKind;
enum : uint8_t { LinkRunSingle, LinkRunDisjoint, LinkRunChains };

// Links [first, first + count * length) of the table.
struct LinkRun {
    int32_t first;
    int32_t count;   // links of a single or disjoint run, chains of a chain run
    int32_t length;  // links per chain; 1 for the other kinds
    LinkRunKind kind;
};

// The run that starts at link `first` of a table of `count` links.
LinkRun linkRunAt(const ClothLink *links, int32_t first, int32_t count);

inline int32_t linkRunSize(const LinkRun &run) {
    return run.count * run.length;
}
