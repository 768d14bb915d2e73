# The player's cube grid scene (sample-data-folder --cube-grid COUNT) rebuilt in this engine, for
# measuring the same frame in both: the camera, one directional light and COUNT cubes, each its own
# node sharing one cube mesh and one material over a 64 x 64 checker with mipmaps, bilinear and not
# anisotropic, placed and viewed as the player's writer does (mirrored along z, since this engine
# looks down -z). Arguments after "--": --cubes COUNT (1: the sample's one cube, 5 units before the
# camera), --grid XxYxZ (a box of those sides, the camera Z + 35 units from its centre, as
# sample-data-folder --cube-grid-box lays it out), --boxes N (sample-data-folder --falling-boxes N:
# a ground of 200 units with a static box shape and N half-unit rigid boxes stacked in columns
# above it, which fall and topple, seen from a low camera), --particles N (sample-data-folder
# --particles N: one system of at most N particles living 2 seconds, N / 2 born a second, rising
# at 3 units a second from a 25-degree cone under a third of gravity, simulated on the processor
# as the player's are), --rigs N (sample-data-folder --animated-rigs N: N rigs in rows, each
# an AnimationPlayer lifting its child cube from y -1 to 1 over two seconds, then holding it),
# --frame-times N, which times N frames after the
# first and quits, printing the same lines as the player's sample script, and --screenshot FILE,
# which saves the tenth frame as PNG.
extends Spatial

const SPACING = 2.0
const CLOCK_TICKS_PER_SECOND = 100.0

var frame_times = []
var frames_to_time = 200
var last_frame_start = -1
var process_ticks_at_start = 0
var main_thread_ticks_at_start = 0
var screenshot_path = ""
var frames_seen = 0

func _ready():
	OS.vsync_enabled = false
	var cubes = 1
	var box = []
	var falling_boxes = 0
	var particle_count = 0
	var rig_count = 0
	var args = OS.get_cmdline_args()
	for i in range(args.size() - 1):
		if args[i] == "--cubes":
			cubes = int(args[i + 1])
		elif args[i] == "--grid":
			box = args[i + 1].split("x")
		elif args[i] == "--boxes":
			falling_boxes = int(args[i + 1])
		elif args[i] == "--particles":
			particle_count = int(args[i + 1])
		elif args[i] == "--rigs":
			rig_count = int(args[i + 1])
		elif args[i] == "--frame-times":
			frames_to_time = int(args[i + 1])
		elif args[i] == "--screenshot":
			screenshot_path = args[i + 1]
	var side = 1
	while side * side * side < cubes:
		side += 1
	var half = 0.5 * (SPACING * (side - 1) + 1.0)
	var first = -0.5 * SPACING * (side - 1)
	var camera_distance = max(5.0, half + 1.1 * half / 0.57735027)
	var sides = [side, side, side]
	var firsts = [first, first, first]
	if box.size() == 3:
		sides = [int(box[0]), int(box[1]), int(box[2])]
		cubes = sides[0] * sides[1] * sides[2]
		for axis in range(3):
			firsts[axis] = -0.5 * SPACING * (sides[axis] - 1)
		camera_distance = sides[2] + 35.0

	var environment = Environment.new()
	environment.background_mode = Environment.BG_COLOR
	environment.background_color = Color(0.2, 0.4, 0.6)
	environment.ambient_light_color = Color(0.25, 0.25, 0.25)
	var world_environment = WorldEnvironment.new()
	world_environment.environment = environment
	add_child(world_environment)

	var columns_per_side = 1
	while columns_per_side * columns_per_side < (falling_boxes + 9) / 10:
		columns_per_side += 1
	var camera = Camera.new()
	camera.fov = 60.0
	camera.near = 0.3
	camera.far = 1000.0
	camera.translation = Vector3(0, 0, camera_distance)
	var rigs_per_row = 1
	while rigs_per_row * rigs_per_row < rig_count:
		rigs_per_row += 1
	if rig_count > 0:
		camera.translation = Vector3(0, 0, 1.1 * 2.0 * rigs_per_row / 0.57735027 + 1.0)
	if falling_boxes > 0:
		camera.translation = Vector3(0, 2, 0.5 * columns_per_side + 8.0)
		camera.rotation_degrees = Vector3(-6, 0, 0)
	add_child(camera)
	camera.make_current()

	# The player's sun points along (0.866, 0, 0.5) in its left-handed space.
	var light = DirectionalLight.new()
	light.rotation_degrees = Vector3(0, -60, 0)
	light.shadow_enabled = false
	add_child(light)

	var image = Image.new()
	image.create(64, 64, false, Image.FORMAT_RGBA8)
	image.lock()
	for y in range(64):
		for x in range(64):
			var white = ((x / 8) + (y / 8)) % 2 == 0
			var level = 1.0 if white else 128.0 / 255.0
			image.set_pixel(x, y, Color(level, level, level))
	image.unlock()
	var texture = ImageTexture.new()
	texture.create_from_image(image, Texture.FLAG_MIPMAPS | Texture.FLAG_FILTER | Texture.FLAG_REPEAT)
	var material = SpatialMaterial.new()
	material.albedo_color = Color(1.0, 0.5, 0.25)
	material.albedo_texture = texture
	material.params_diffuse_mode = SpatialMaterial.DIFFUSE_LAMBERT
	material.params_specular_mode = SpatialMaterial.SPECULAR_DISABLED
	var mesh = CubeMesh.new()
	mesh.size = Vector3(1, 1, 1)
	mesh.material = material

	if falling_boxes > 0:
		add_falling_boxes(falling_boxes, columns_per_side, material)
		return
	if particle_count > 0:
		add_particles(particle_count)
		return
	if rig_count > 0:
		add_rigs(rig_count, rigs_per_row, material)
		return
	for n in range(cubes):
		var cube = MeshInstance.new()
		cube.mesh = mesh
		var x = n % sides[0]
		var y = (n / sides[0]) % sides[1]
		var z = n / (sides[0] * sides[1])
		cube.translation = Vector3(firsts[0] + SPACING * x, firsts[1] + SPACING * y, -(firsts[2] + SPACING * z))
		add_child(cube)

# As the player's writer places them: columns a unit apart, ten layers at most, each a unit above the
# last and shifted by a quarter unit (mirrored along z).
func add_falling_boxes(count, side, material):
	var ground = StaticBody.new()
	var ground_shape = CollisionShape.new()
	ground_shape.shape = BoxShape.new()
	ground_shape.shape.extents = Vector3(100, 0.5, 100)
	ground_shape.translation = Vector3(0, -0.5, 0)
	ground.add_child(ground_shape)
	var ground_mesh = MeshInstance.new()
	ground_mesh.mesh = PlaneMesh.new()
	ground_mesh.mesh.size = Vector2(200, 200)
	ground_mesh.mesh.material = material
	ground.add_child(ground_mesh)
	add_child(ground)
	var box_mesh = CubeMesh.new()
	box_mesh.size = Vector3(0.5, 0.5, 0.5)
	box_mesh.material = material
	var box_shape = BoxShape.new()
	box_shape.extents = Vector3(0.25, 0.25, 0.25)
	for n in range(count):
		var layer = n / (side * side)
		var column = n % (side * side)
		var shift = 0.25 * (layer % 2)
		var body = RigidBody.new()
		body.translation = Vector3(-0.5 * (side - 1) + column % side + shift, 1.0 + layer,
				-(-0.5 * (side - 1) + column / side + shift))
		var shape = CollisionShape.new()
		shape.shape = box_shape
		body.add_child(shape)
		var mesh = MeshInstance.new()
		mesh.mesh = box_mesh
		body.add_child(mesh)
		add_child(body)

# At (0, -1.5, 0) before the camera at the player's 5 units, white quads of 0.05 facing it.
func add_particles(count):
	var particles = CPUParticles.new()
	particles.amount = count
	particles.lifetime = 2.0
	particles.direction = Vector3(0, 1, 0)
	particles.spread = 25.0
	particles.initial_velocity = 3.0
	particles.gravity = Vector3(0, -9.81 * 0.33, 0)
	particles.scale_amount = 0.05
	var quad = QuadMesh.new()
	var particle_material = SpatialMaterial.new()
	particle_material.flags_unshaded = true
	particle_material.params_billboard_mode = SpatialMaterial.BILLBOARD_PARTICLES
	quad.material = particle_material
	particles.mesh = quad
	particles.translation = Vector3(0, -1.5, 0)
	add_child(particles)

# Rows 4 units apart, each cube half a unit, as the player's writer places them.
func add_rigs(count, per_row, material):
	var cube_mesh = CubeMesh.new()
	cube_mesh.size = Vector3(0.5, 0.5, 0.5)
	cube_mesh.material = material
	var rise = Animation.new()
	rise.length = 2.0
	var track = rise.add_track(Animation.TYPE_VALUE)
	rise.track_set_path(track, "Cube:translation")
	rise.track_insert_key(track, 0.0, Vector3(0, -1, 0))
	rise.track_insert_key(track, 2.0, Vector3(0, 1, 0))
	var first = -2.0 * (per_row - 1)
	for n in range(count):
		var rig = Spatial.new()
		rig.translation = Vector3(first + 4.0 * (n % per_row), first + 4.0 * (n / per_row), 0)
		var cube = MeshInstance.new()
		cube.name = "Cube"
		cube.mesh = cube_mesh
		cube.translation = Vector3(0, -1, 0)
		rig.add_child(cube)
		var player = AnimationPlayer.new()
		player.add_animation("rise", rise)
		rig.add_child(player)
		add_child(rig)
		player.play("rise")

func stat_field(path, field):
	var file = File.new()
	if file.open(path, File.READ) != OK:
		return -1
	var line = file.get_line()
	file.close()
	var rest = line.substr(line.find_last(")") + 2).split(" ")
	return int(rest[field - 3])

func cpu_ticks(path):
	return stat_field(path, 14) + stat_field(path, 15)

func _process(_delta):
	var now = OS.get_ticks_usec()
	frames_seen += 1
	if frames_seen == 10 and screenshot_path != "":
		var shot = get_viewport().get_texture().get_data()
		shot.flip_y()
		shot.save_png(screenshot_path)
	if last_frame_start < 0:
		var uptime_file = File.new()
		uptime_file.open("/proc/uptime", File.READ)
		var uptime = float(uptime_file.get_line().split(" ")[0])
		uptime_file.close()
		var age = uptime - stat_field("/proc/self/stat", 22) / CLOCK_TICKS_PER_SECOND
		print("Godot scene: first frame %.3f ms after the process started" % (age * 1000.0))
		process_ticks_at_start = cpu_ticks("/proc/self/stat")
		main_thread_ticks_at_start = cpu_ticks("/proc/thread-self/stat")
	elif frame_times.size() < frames_to_time:
		frame_times.append((now - last_frame_start) / 1000.0)
		if frame_times.size() == frames_to_time:
			report()
			get_tree().quit()
	last_frame_start = now

func report():
	var line = "Godot scene: frame times (ms):"
	for time in frame_times:
		line += " %.3f" % time
	print(line)
	var sorted = frame_times.duplicate()
	sorted.sort()
	var count = sorted.size()
	var median = sorted[count / 2] if count % 2 == 1 else 0.5 * (sorted[count / 2 - 1] + sorted[count / 2])
	var rank = int(ceil(0.95 * count))
	var p95 = sorted[max(rank, 1) - 1]
	print("Godot scene: %d frames, median %.3f ms, 95th percentile %.3f ms" % [count, median, p95])
	var per_frame = 1000.0 / CLOCK_TICKS_PER_SECOND / count
	print("Godot scene: CPU per timed frame %.3f ms in the process, %.3f ms on the main thread" % [
		(cpu_ticks("/proc/self/stat") - process_ticks_at_start) * per_frame,
		(cpu_ticks("/proc/thread-self/stat") - main_thread_ticks_at_start) * per_frame])
