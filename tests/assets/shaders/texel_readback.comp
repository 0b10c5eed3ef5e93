#version 450
// Copies every texel of the bound image, row by row, into the storage buffer:
// the way a test reads back an image that cannot be a transfer source.
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) uniform sampler2D image;
layout(std430, set = 0, binding = 1) buffer Texels {
    vec4 texels[];
};

void main()
{
    const ivec2 size = textureSize(image, 0);
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            texels[y * size.x + x] = texelFetch(image, ivec2(x, y), 0);
        }
    }
}
