// Copies between host worlds (alpha, red, green, blue; rows `stride` channel values apart) and the
// gap-free packed images the rasteriser works on. Each copy asks Vexel3D for the channel width
// (__GetDeep: 8 or 16 bits) once and uses it for the whole call. Strides count channel values of
// that width, so a 16-bit caller passes rowbytes / 2.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Bytes of the packed frame image worldToPacked allocates for a source world: the size of the
// world's own pixel memory, which is never smaller than the packed image. 0 for an empty world.
size_t packedFrameBytes(int32_t height, int32_t stride, bool deep);

// Frame image: world A, R, G, B to packed R, G, B, A. A null *image is allocated (a zero-filled
// page allocation the caller releases with pageRelease); it stays null when the pages are
// refused or the world is empty, and nothing is copied then.
void worldToPacked(void **image, const void *pixels, int32_t width, int32_t height, int32_t stride);

// Packed R, G, B, A back to world A, R, G, B. Channel values past each row's last pixel are left
// as they are.
void packedToWorld(void *pixels, const void *image, int32_t width, int32_t height, int32_t stride);

// Texture image: world A, R, G, B to packed B, G, R, A; allocates width x height pixels.
void textureToPacked(void **image, const void *pixels, int32_t width, int32_t height,
                     int32_t stride);

// Sets every pixel of a world to zero; padding untouched.
void clearWorldPixels(void *pixels, int32_t width, int32_t height, int32_t stride);

// World to world, pixel by pixel; padding of the destination untouched.
void copyWorldPixels(void *destination, int32_t destinationStride, const void *source,
                     int32_t sourceStride, int32_t width, int32_t height);
