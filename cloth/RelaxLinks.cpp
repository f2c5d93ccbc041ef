// One pass of link relaxation: each link in table order is restored to its rest length, the
// correction shared between its ends in proportion to their mobility weights.
#include <math.h>

#include "cloth/Cloth.h"

void relaxLinks() {
    float *p = &cloth.current->x;
    const ClothLink *links = cloth.links;
    for (int32_t l = 0; l < cloth.linkCount; ++l) {
        float *a = p + links[l].first;
        float *b = p + links[l].second;
        const float wa = a[3];
        const float wb = b[3];
        // Two pinned ends move nowhere, and would divide by zero.
        if (wa == 0.0f && wb == 0.0f) continue;
        const float dx = a[0] - b[0];
        const float dy = a[1] - b[1];
        const float dz = a[2] - b[2];
        const float len = sqrtf(dx * dx + dy * dy + dz * dz);
        // Coinciding ends give no direction to correct along; the link waits for the next pass.
        if (len == 0.0f) continue;
        const float k = (len - links[l].restLength) / ((wa + wb) * len);
        if (wa != 0.0f) {
            const float t = wa * k;
            a[0] = a[0] - dx * t, a[1] = a[1] - dy * t, a[2] = a[2] - dz * t;
        }
        if (wb != 0.0f) {
            const float t = wb * k;
            b[0] = b[0] + dx * t, b[1] = b[1] + dy * t, b[2] = b[2] + dz * t;
        }
    }
}
