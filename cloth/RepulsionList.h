// Neighbour repulsion through a list of near pairs kept across steps.
//
// repelSweepListed gives the same positions, bit for bit, as repelSweep. At a build, node a's list
// takes, in increasing order, every node outside a's grid window closer than twice the radius
// (the radius plus a skin of one radius). A pair's distance changes by at most the difference of
// its nodes' displacements since the build; measured from a displacement c that every node
// shares, that difference is at most |d_a - c| + |d_i - c|. So while every node's displacement
// stays within 0.45 radii of c, a pair left off the list is still more than 1.1 radii apart and
// can never pass the distance test, and a's turn over its list tests, in the same order, exactly
// the nodes the all-pairs loop would push a by. Each sweep takes for c the centre of the box of
// all displacements, so a cloth that moves as a whole keeps its list; the bound is checked for
// every node before a sweep and for a after each of its pushes, against the sweep's c. Where it
// fails before a sweep, the list is built again. A node pushed past it during the sweep escapes:
// the rest of its turn gathers its candidates after every push from the hash of the build, which
// holds every node within the bound that can reach it near its position less c, and from the
// escaped nodes. An escaped node marks the later nodes whose build positions lie near its own
// less c; only those can meet it while they stay within the bound, and their turns gather too.
// Past a few hundred escaped nodes the hashed sweep takes the turns left. A node whose nearest
// listed node lay, at the build, farther than a hundredth of a radius past the radius plus its
// own displacement from c plus the largest of any node within the bound cannot come within the
// radius of any of them, so unless marked its turn is skipped. A build whose lists served its
// own sweep alone is followed by a few builds without lists, which measure each node's nearest
// distance up to the reach of a gathered turn and gather every turn they do not skip: where the
// cloth moves too much for a list to be kept, few turns are not skipped, and the lists cost far
// more to build than those gathers. The turn tests four listed nodes at
// once and goes one by one only from the first that passes: until a push nothing has moved, so
// those before it fail one by one too.
#pragma once

#include <stdint.h>

#include "cloth/ClothState.h"
#include "cloth/RepulsionGrid.h"

// One Gauss-Seidel sweep of neighbour repulsion over every node of `cloth.current`, through the
// list in the cloth's scratch when it holds, through repelSweepGrid otherwise.
void repelSweepListed(ClothState &cloth);

// Entries of node 0 after the last list, so that the sweep reads four listed nodes at a time
// without checking where the lists end.
constexpr int32_t repulsionListPadding = 3;

// Lists, for every node, the nodes outside its window that the float test d2 < buildRadius^2
// passes now, into the repulsion's scratch, and records `radius` as the list's. False when a node
// is not finite, or when the scratch cannot be had or cannot hold the lists.
bool buildRepulsionList(ClothState &cloth, RepulsionRadius radius, float buildRadius);

// The build without lists: every node's position and, in its w, the distance to its nearest
// node outside its window, or `reach` when none is nearer, into the repulsion's scratch. False
// when a node is not finite or the scratch cannot be had.
bool measureRepulsionNearest(ClothState &cloth, RepulsionRadius radius, float reach);
