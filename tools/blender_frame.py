# Renders one exported cloth frame (velumo export's OBJ) in Cycles on the CPU, the way Vexel3D
# sees it: a parallel view along the export's +z, the scene's one light in the same place, and a
# matte material of the same diffuse colour and self illumination, with the export's own normals.
# Run by tools/compare-with-blender.sh:
#   blender -b --factory-startup -noaudio --python-exit-code 1 -P blender_frame.py -- \
#       MESH.obj OUT.png WIDTH HEIGHT LIGHT_X LIGHT_Y LIGHT_Z DIFFUSE SELF_ILLUMINATION SAMPLES
# LIGHT_* is the light's position as the plug-ins hand it to Vexel3D (z toward the viewer),
# DIFFUSE a grey level 0 to 1, SELF_ILLUMINATION 0 to 1.
import math
import sys

import bpy
from mathutils import Vector


def arguments():
    argv = sys.argv[sys.argv.index("--") + 1:]
    mesh, out = argv[0], argv[1]
    width, height = int(argv[2]), int(argv[3])
    light = tuple(float(a) for a in argv[4:7])
    diffuse, self_illumination, samples = float(argv[7]), float(argv[8]), int(argv[9])
    return mesh, out, width, height, light, diffuse, self_illumination, samples


# The export's frame: x right and y down in pixels, z away from the viewer. Blender's: z up. The
# turn (x, y, z) -> (x, z, -y) keeps handedness, so nothing is mirrored.
def to_blender(x, y, z):
    return (x, z, -y)


def read_obj(path):
    positions, normals, faces = [], [], []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "v":
                positions.append(to_blender(*(float(w) for w in words[1:4])))
            elif words[0] == "vn":
                normals.append(to_blender(*(float(w) for w in words[1:4])))
            elif words[0] == "f":
                faces.append([int(w.split("/")[0]) - 1 for w in words[1:]])
    return positions, normals, faces


def add_cloth(path, diffuse, self_illumination):
    positions, normals, faces = read_obj(path)
    mesh = bpy.data.meshes.new("cloth")
    mesh.from_pydata(positions, [], faces)
    mesh.update()
    for polygon in mesh.polygons:
        polygon.use_smooth = True
    if len(normals) == len(positions):
        mesh.use_auto_smooth = True
        mesh.normals_split_custom_set_from_vertices([Vector(n).normalized() for n in normals])
    cloth = bpy.data.objects.new("cloth", mesh)
    bpy.context.scene.collection.objects.link(cloth)

    # Vexel3D: diffuse x (s + (1 - s) x N.L) with no fall-off. Here a matte surface lit by a sun
    # of strength pi (1 - s) gives diffuse x (1 - s) x N.L, and an emission of diffuse x s the rest.
    material = bpy.data.materials.new("Material#0")
    material.use_nodes = True
    nodes, links = material.node_tree.nodes, material.node_tree.links
    nodes.clear()
    matte = nodes.new("ShaderNodeBsdfDiffuse")
    matte.inputs["Color"].default_value = (diffuse, diffuse, diffuse, 1)
    glow = nodes.new("ShaderNodeEmission")
    glow.inputs["Color"].default_value = (diffuse, diffuse, diffuse, 1)
    glow.inputs["Strength"].default_value = self_illumination
    both = nodes.new("ShaderNodeAddShader")
    output = nodes.new("ShaderNodeOutputMaterial")
    links.new(matte.outputs[0], both.inputs[0])
    links.new(glow.outputs[0], both.inputs[1])
    links.new(both.outputs[0], output.inputs["Surface"])
    mesh.materials.append(material)
    return positions


def add_light(position, positions, self_illumination):
    # The plug-ins' light: z toward the viewer, so in the export's frame it is at (x, y, -z).
    x, y, z = position
    light_at = Vector(to_blender(x, y, -z))
    middle = sum((Vector(p) for p in positions), Vector()) / max(len(positions), 1)
    sun = bpy.data.lights.new("LightOne", type="SUN")
    sun.energy = math.pi * (1 - self_illumination)
    sun.angle = 0.0
    lamp = bpy.data.objects.new("LightOne", sun)
    lamp.rotation_euler = (middle - light_at).to_track_quat("-Z", "Y").to_euler()
    bpy.context.scene.collection.objects.link(lamp)


def add_camera(width, height, positions):
    camera_data = bpy.data.cameras.new("view")
    camera_data.type = "ORTHO"
    camera_data.ortho_scale = float(max(width, height))
    camera_data.clip_start = 0.1
    far = max((p[1] for p in positions), default=0.0)
    near = min((p[1] for p in positions), default=0.0)
    camera_data.clip_end = far - near + 2000.0
    camera = bpy.data.objects.new("view", camera_data)
    # Looking along +y (the export's +z) from in front of the nearest point; up is +z.
    camera.location = (0.0, near - 1000.0, 0.0)
    camera.rotation_euler = (math.pi / 2, 0.0, 0.0)
    bpy.context.scene.collection.objects.link(camera)
    bpy.context.scene.camera = camera


def main():
    mesh, out, width, height, light, diffuse, self_illumination, samples = arguments()
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    positions = add_cloth(mesh, diffuse, self_illumination)
    add_light(light, positions, self_illumination)
    add_camera(width, height, positions)

    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = samples
    # Not every build has a denoiser; the samples alone must do.
    scene.cycles.use_denoising = False
    # Direct light only, as Vexel3D draws it: the sun, the shadows, no light between the folds.
    scene.cycles.max_bounces = 0
    scene.render.film_transparent = True
    scene.render.resolution_x, scene.render.resolution_y = width, height
    scene.render.resolution_percentage = 100
    # Vexel3D writes its lighting values as they are: no view transform, no display curve.
    scene.display_settings.display_device = "None"
    scene.view_settings.view_transform = "Standard"
    world = bpy.data.worlds.new("black")
    world.color = (0, 0, 0)
    scene.world = world
    scene.render.image_settings.file_format = "PNG"
    scene.render.image_settings.color_mode = "RGBA"
    scene.render.filepath = out
    bpy.ops.render.render(write_still=True)


main()
