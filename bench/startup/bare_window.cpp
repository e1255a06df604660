// The yardstick of the start-up benchmark: a bare SDL window that shows one frame the way
// the app's window does (a window surface, filled and updated), then says so on standard
// output and waits to be ended.
#include <SDL.h>

#include <cstdio>
#include <cstring>

int main()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    // As the app's window: on X11 the surface reaches the window through shared memory, not an
    // OpenGL texture (which would start the GL driver first).
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 360, 780, SDL_WINDOW_RESIZABLE);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface)
        return 1;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 14, 18, 48));
    SDL_UpdateWindowSurface(window);
    std::puts("1 0.000 frame");
    std::fflush(stdout);
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT)
                return 0;
        SDL_Delay(10);
    }
}
