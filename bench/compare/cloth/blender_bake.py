# Bakes Blender's cloth modifier on sheets of n x n vertices hanging from their top rows, with
# self-collision on, for a number of frames, and prints the time the simulation took: two 40 x 40
# sheets side by side by default, or one sheet of any size. Two sheets are one mesh, so that
# self-collision also keeps them apart from each other, as the theatre's repulsion does with its
# two half sheets.
#   blender -b --factory-startup -noaudio --python-exit-code 1 -P blender_bake.py -- \
#       [frames [vertices-per-side [sheets]]]        (100 40 2 by default; sheets 1 or 2)
# Output lines: "blender_vertices: n", "blender_frames: n", "blender_seconds: s".
import sys
import time

import bpy


def arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    wanted = [int(a) for a in argv] + [100, 40, 2][len(argv):]
    frames, side, sheets = wanted[:3]
    if frames < 1 or side < 2 or sheets not in (1, 2):
        raise SystemExit("blender_bake.py: frames >= 1, vertices per side >= 2, sheets 1 or 2")
    return frames, side, sheets


def add_sheet(x, depth, side):
    # A grid of side x side vertices spanning 2.5 x 5 units, standing in the x-z plane; like the
    # theatre's half sheets, two stand side by side half a unit apart in depth.
    bpy.ops.mesh.primitive_grid_add(x_subdivisions=side - 1, y_subdivisions=side - 1, size=1.0,
                                    location=(x, depth, 0.0), rotation=(1.5707963, 0.0, 0.0))
    sheet = bpy.context.active_object
    sheet.scale = (2.5, 5.0, 1.0)
    bpy.ops.object.transform_apply(location=False, rotation=True, scale=True)
    return sheet


def main():
    frames, side, sheets = arguments()
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    # Frame 1 is the rest state; the frames after it are the simulated ones.
    scene.frame_start = 1
    scene.frame_end = frames + 1

    if sheets == 2:
        left, right = add_sheet(-1.25, 0.0, side), add_sheet(1.25, 0.5, side)
        bpy.ops.object.select_all(action="DESELECT")
        left.select_set(True)
        right.select_set(True)
        bpy.context.view_layer.objects.active = left
        bpy.ops.object.join()
    else:
        add_sheet(0.0, 0.0, side)
    curtain = bpy.context.active_object
    mesh = curtain.data

    top = max(v.co.z for v in mesh.vertices)
    pins = curtain.vertex_groups.new(name="pins")
    pins.add([v.index for v in mesh.vertices if abs(v.co.z - top) < 1e-4], 1.0, "REPLACE")
    cloth = curtain.modifiers.new(name="Cloth", type="CLOTH")
    cloth.settings.vertex_group_mass = "pins"
    cloth.collision_settings.use_collision = True
    cloth.collision_settings.use_self_collision = True
    cloth.point_cache.frame_end = frames + 1

    scene.frame_set(1)
    start = time.perf_counter()
    for frame in range(2, frames + 2):
        scene.frame_set(frame)
    seconds = time.perf_counter() - start
    print(f"blender_vertices: {len(mesh.vertices)}")
    print(f"blender_pinned: {len(pins_of(mesh))}")
    print(f"blender_frames: {frames}")
    print(f"blender_seconds: {seconds:.6f}")
    sys.stdout.flush()


def pins_of(mesh):
    return [v for v in mesh.vertices if v.groups]


main()
