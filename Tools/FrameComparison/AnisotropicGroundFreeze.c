/* A small OpenGL program, apart from the player, that draws what the falling-box scene shows at the
 * sample's quality settings: a ground plane seen at a grazing angle and many small boxes lying on
 * it, all sampling one mipmapped texture with trilinear and anisotropic filtering. Everything it
 * hands the driver is within GL's rules: the anisotropy is the driver's own maximum, no LOD bias or
 * clamp, a complete mip chain, finite texture coordinates. It times every frame and says the
 * longest, so a driver whose anisotropic sampling stalls on such views shows it without the player.
 *
 *     anisotropic-ground-freeze [--boxes N] [--frames N] [--anisotropy N]
 *
 * --anisotropy 0 turns the filtering off for the comparison. Needs a display (Xvfb will do).
 */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

enum { kWidth = 1024, kHeight = 768, kTextureSize = 256 };

static const char* kVertexShader =
    "#version 330 core\n"
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 1) in vec2 uv;\n"
    "uniform mat4 viewProjection;\n"
    "out vec2 texcoord;\n"
    "void main() { texcoord = uv; gl_Position = viewProjection * vec4(position, 1.0); }\n";
static const char* kFragmentShader =
    "#version 330 core\n"
    "in vec2 texcoord;\n"
    "uniform sampler2D albedo;\n"
    "out vec4 colour;\n"
    "void main() { colour = texture(albedo, texcoord); }\n";

static double NowSeconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

static GLuint CompileShader(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    GLint compiled = 0;
    glShaderSource(shader, 1, &source, NULL);
    glCompileShader(shader);
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled)
    {
        char log[1024];
        glGetShaderInfoLog(shader, sizeof(log), NULL, log);
        fprintf(stderr, "anisotropic-ground-freeze: shader: %s\n", log);
        exit(1);
    }
    return shader;
}

/* A column-major perspective projection times a view from `eye` looking along +z, tilted down by
 * `pitch` radians. */
static void ViewProjection(float* out, const float* eye, float pitch)
{
    const float fovY = 60.0f * 3.14159265f / 180.0f, aspect = (float)kWidth / (float)kHeight;
    const float nearPlane = 0.3f, farPlane = 1000.0f, f = 1.0f / tanf(fovY * 0.5f);
    float projection[16] = {0}, view[16] = {0};
    const float c = cosf(pitch), s = sinf(pitch);
    int row, column, k;
    projection[0] = f / aspect;
    projection[5] = f;
    projection[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    projection[11] = -1.0f;
    projection[14] = 2.0f * farPlane * nearPlane / (nearPlane - farPlane);
    /* Camera axes: right = -x (looking along +z), up = (0, c, s), back = (0, s, -c). */
    view[0] = -1.0f;
    view[5] = c;
    view[9] = s;
    view[6] = s;
    view[10] = -c;
    view[15] = 1.0f;
    view[12] = eye[0];
    view[13] = -(c * eye[1] + s * eye[2]);
    view[14] = -(s * eye[1] - c * eye[2]);
    for (column = 0; column < 4; ++column)
        for (row = 0; row < 4; ++row)
        {
            float sum = 0.0f;
            for (k = 0; k < 4; ++k)
                sum += projection[k * 4 + row] * view[column * 4 + k];
            out[column * 4 + row] = sum;
        }
}

static void PushVertex(float** cursor, float x, float y, float z, float u, float v)
{
    float* p = *cursor;
    p[0] = x, p[1] = y, p[2] = z, p[3] = u, p[4] = v;
    *cursor = p + 5;
}

/* One box of edge `size` resting on the ground at (x, z), turned by yaw, pitch and roll as a box
 * that fell and tumbled: six faces, two triangles each, each face mapped to the whole texture. */
static void PushBox(float** cursor, float x, float z, float size, float yaw, float pitch, float roll)
{
    static const int faces[6][4][3] = {
        {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}},
        {{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},
        {{0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
    };
    static const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    static const int order[6] = {0, 1, 2, 0, 2, 3};
    const float cy = cosf(yaw), sy = sinf(yaw), cp = cosf(pitch), sp = sinf(pitch), cr = cosf(roll), sr = sinf(roll);
    /* Rows of yaw (about y) times pitch (about x) times roll (about z). */
    const float m[3][3] = {
        {cy * cr + sy * sp * sr, -cy * sr + sy * sp * cr, sy * cp},
        {cp * sr, cp * cr, -sp},
        {-sy * cr + cy * sp * sr, sy * sr + cy * sp * cr, cy * cp},
    };
    int face, i;
    for (face = 0; face < 6; ++face)
        for (i = 0; i < 6; ++i)
        {
            const int* corner = faces[face][order[i]];
            const float lx = ((float)corner[0] - 0.5f) * size, ly = ((float)corner[1] - 0.5f) * size,
                        lz = ((float)corner[2] - 0.5f) * size;
            PushVertex(cursor, x + m[0][0] * lx + m[0][1] * ly + m[0][2] * lz,
                       0.5f * size + m[1][0] * lx + m[1][1] * ly + m[1][2] * lz,
                       z + m[2][0] * lx + m[2][1] * ly + m[2][2] * lz, uvs[order[i]][0], uvs[order[i]][1]);
        }
}

static float Random01(void)
{
    return (float)rand() / (float)RAND_MAX;
}

int main(int argc, char** argv)
{
    int boxes = 1000, frames = 300, anisotropy = -1, i;
    for (i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--boxes") == 0 && i + 1 < argc)
            boxes = atoi(argv[++i]);
        else if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = atoi(argv[++i]);
        else if (strcmp(argv[i], "--anisotropy") == 0 && i + 1 < argc)
            anisotropy = atoi(argv[++i]);
        else
        {
            fprintf(stderr, "usage: anisotropic-ground-freeze [--boxes N] [--frames N] [--anisotropy N]\n");
            return 2;
        }
    }
    if (boxes < 0 || boxes > 100000 || frames < 1)
        return 2;

    Display* display = XOpenDisplay(NULL);
    if (display == NULL)
    {
        fprintf(stderr, "anisotropic-ground-freeze: no display\n");
        return 1;
    }
    static int visualAttributes[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                                     GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_DEPTH_SIZE, 24, None};
    int configCount = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), visualAttributes, &configCount);
    if (configs == NULL || configCount == 0)
        return 1;
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[0]);
    XSetWindowAttributes windowAttributes;
    memset(&windowAttributes, 0, sizeof(windowAttributes));
    windowAttributes.colormap = XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
    Window window = XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, kWidth, kHeight, 0, visual->depth,
                                  InputOutput, visual->visual, CWColormap, &windowAttributes);
    XMapWindow(display, window);
    typedef GLXContext (*CreateContextFunction)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
    CreateContextFunction createContext =
        (CreateContextFunction)glXGetProcAddressARB((const GLubyte*)"glXCreateContextAttribsARB");
    static const int contextAttributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 3,
                                            GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
    GLXContext context = createContext(display, configs[0], NULL, True, contextAttributes);
    if (context == NULL || !glXMakeCurrent(display, window, context))
        return 1;
    typedef int (*SwapIntervalFunction)(unsigned);
    SwapIntervalFunction swapInterval = (SwapIntervalFunction)glXGetProcAddressARB((const GLubyte*)"glXSwapIntervalMESA");
    if (swapInterval != NULL)
        swapInterval(0);

    GLfloat maxAnisotropy = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
    if (anisotropy < 0)
        anisotropy = (int)maxAnisotropy;
    printf("renderer %s, %s; anisotropy %d of at most %.0f; %d boxes\n", (const char*)glGetString(GL_RENDERER),
           (const char*)glGetString(GL_VERSION), anisotropy, maxAnisotropy, boxes);

    GLuint program = glCreateProgram();
    glAttachShader(program, CompileShader(GL_VERTEX_SHADER, kVertexShader));
    glAttachShader(program, CompileShader(GL_FRAGMENT_SHADER, kFragmentShader));
    glLinkProgram(program);
    glUseProgram(program);

    /* A checker of 8-texel squares, all levels made by the driver. */
    unsigned char* texels = malloc(kTextureSize * kTextureSize * 4);
    for (i = 0; i < kTextureSize * kTextureSize; ++i)
    {
        const int x = i % kTextureSize, y = i / kTextureSize, on = ((x / 8) + (y / 8)) & 1;
        texels[i * 4 + 0] = on ? 230 : 40;
        texels[i * 4 + 1] = on ? 200 : 60;
        texels[i * 4 + 2] = on ? 160 : 90;
        texels[i * 4 + 3] = 255;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (anisotropy > 1)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, (GLfloat)anisotropy);
    free(texels);

    /* The ground: 400 x 400 units, the texture repeated every 2 units; then the boxes, half a unit
     * each, scattered over a square of 60 units in front of the camera. */
    const int vertexCount = 6 + boxes * 36;
    float* vertices = malloc(sizeof(float) * 5 * (size_t)vertexCount);
    float* cursor = vertices;
    PushVertex(&cursor, -200, 0, -200, -100, -100);
    PushVertex(&cursor, 200, 0, -200, 100, -100);
    PushVertex(&cursor, 200, 0, 200, 100, 100);
    PushVertex(&cursor, -200, 0, -200, -100, -100);
    PushVertex(&cursor, 200, 0, 200, 100, 100);
    PushVertex(&cursor, -200, 0, 200, -100, 100);
    srand(1);
    for (i = 0; i < boxes; ++i)
    {
        const float x = (Random01() - 0.5f) * 60.0f, z = 2.0f + Random01() * 60.0f;
        PushBox(&cursor, x, z, 0.5f, Random01() * 6.2831853f, (Random01() - 0.5f) * 0.6f, (Random01() - 0.5f) * 0.6f);
    }
    GLuint vertexArray = 0, buffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(sizeof(float) * 5 * (size_t)vertexCount), vertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), (void*)0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), (void*)(3 * sizeof(float)));
    free(vertices);

    const GLint viewProjectionLocation = glGetUniformLocation(program, "viewProjection");
    glUniform1i(glGetUniformLocation(program, "albedo"), 0);
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_DEPTH_TEST);

    double longest = 0.0, total = 0.0;
    int longestFrame = 0;
    for (i = 0; i < frames; ++i)
    {
        /* The camera a little above the boxes, tilted 5 degrees down so that the ground runs to
         * the horizon, drifting sideways so that each frame sees every face at a new angle. */
        const float eye[3] = {(float)i * 0.01f, 1.0f, -5.0f};
        float viewProjection[16];
        ViewProjection(viewProjection, eye, 5.0f * 3.14159265f / 180.0f);
        glUniformMatrix4fv(viewProjectionLocation, 1, GL_FALSE, viewProjection);
        const double start = NowSeconds();
        glClearColor(0.3f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, vertexCount);
        glXSwapBuffers(display, window);
        glFinish();
        const double seconds = NowSeconds() - start;
        total += seconds;
        if (seconds > longest)
            longest = seconds, longestFrame = i;
        if (seconds > 0.1)
        {
            printf("frame %d took %.3f s\n", i, seconds);
            fflush(stdout);
        }
    }
    printf("%d frames, mean %.3f ms, longest %.3f ms (frame %d)\n", frames, total * 1e3 / frames, longest * 1e3,
           longestFrame);
    glXMakeCurrent(display, None, NULL);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
