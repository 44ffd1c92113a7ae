// The "frontend" object's sound, voice-over and lighting methods: volumes, music, the volume
// indicator, voice-overs and the keyboard and case lighting effects.
#include "game/frontend/FrontEndCallBack.h"

#include "game/frontend/FrontEndManager.h"

#include "engine/lighting/LightFX.h"
#include "engine/sound/SoundSystem.h"

#include <algorithm>

namespace {
// Pops four values in the order red, green, blue, alpha and packs them as 0xAARRGGBB: 255, 128, 0,
// 255 becomes 0xFFFF8000. Red, green and blue are cut to their low byte so that a larger value
// cannot spill into the neighbouring component; the shift by 24 does the same for alpha.
uint32_t popColour(IStack& stack)
{
    uint32_t r = 0, g = 0, b = 0, a = 0;
    stack.PopU32(r).PopU32(g).PopU32(b).PopU32(a);
    return (a << 24) | ((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff);
}
} // namespace

int CFrontEndCallBack::set_music_volume(IStack& stack)
{
    float value = 0;
    stack.PopScalar(value);
    if (IFrontEndSound* sound = m_manager.Host().Sound()) sound->musicSetting = value;
    // The clamp has to come before KeepVolumes, which hands on this global and not the sound
    // object's setting. A script value of 1.5 leaves 1.5 in musicSetting but keeps 1.0.
    qv_MusicVolume = std::clamp(value, 0.0f, 1.0f);
    // What the player chose holds at the next start, with or without a profile.
    m_manager.KeepVolumes();
    return 0;
}

int CFrontEndCallBack::set_sfx_volume(IStack& stack)
{
    float value = 0;
    stack.PopScalar(value);
    // The process-wide volume every menu sound plays at stays within what a channel takes.
    qv_EffectsVolume = std::clamp(value, 0.0f, 1.0f);
    if (IFrontEndSound* sound = m_manager.Host().Sound()) {
        sound->effectsSetting = value;
        // The game's sound object applies the music, effects and voice settings together here, so
        // the new effects value must already be stored.
        sound->ApplyVolumes();
    }
    m_manager.KeepVolumes();
    return 0;
}

int CFrontEndCallBack::set_tutorial_voiceover_volume(IStack& stack)
{
    float value = 0;
    stack.PopScalar(value);
    if (IFrontEndSound* sound = m_manager.Host().Sound()) sound->voiceSetting = value;
    return 0;
}

int CFrontEndCallBack::play_sfx_volume_indicator(IStack&)
{
    if (IFrontEndSound* sound = m_manager.Host().Sound()) sound->PlaySoundEvent(1);
    return 0;
}

int CFrontEndCallBack::PlayMusic(IStack& stack)
{
    std::string track;
    bool loop = true;
    stack.PopString(track);
    // The size is read after the track has gone, so anything left is the loop flag. A script that
    // passes only a track gets a looping one.
    if (stack.Size() > 0) stack.PopBool(loop);
    if (IFrontEndSound* sound = m_manager.Host().Sound()) {
        // Set before the call because the game's sound object copies this flag to the sound
        // manager before it starts the track, then reads it back.
        sound->musicRequested = true;
        sound->PlayMusic(track, loop);
    }
    return 0;
}

int CFrontEndCallBack::SwitchMusic(IStack&)
{
    if (IFrontEndSound* sound = m_manager.Host().Sound()) sound->SwitchMusic();
    return 0;
}

int CFrontEndCallBack::EnableMusic(IStack& stack)
{
    bool on = false;
    stack.PopBool(on);
    // The script says "on" while the field holds the opposite. Only the flag changes here; the
    // game's sound object passes it on at its next music, voice-over or volume call.
    if (IFrontEndSound* sound = m_manager.Host().Sound()) sound->musicDisabled = !on;
    return 0;
}

int CFrontEndCallBack::EnableEndGameMusic(IStack& stack)
{
    bool on = false;
    stack.PopBool(on);
    if (IFrontEndSound* sound = m_manager.Host().Sound()) sound->endGameMusicDisabled = !on;
    return 0;
}

int CFrontEndCallBack::SetUserMusicAllowed(IStack& stack)
{
    bool allowed = false;
    stack.PopBool(allowed);
    return 0;
}

int CFrontEndCallBack::PlayVoiceover(IStack& stack)
{
    std::string name;
    stack.PopString(name);
    // Every language plays the English recordings.
    if (IFrontEndSound* sound = m_manager.Host().Sound()) sound->PlayVoiceover("VOICEOVER/EN/" + name);
    return 0;
}

int CFrontEndCallBack::StopVoiceover(IStack&)
{
    if (IFrontEndSound* sound = m_manager.Host().Sound()) sound->StopVoiceover();
    return 0;
}

int CFrontEndCallBack::IsPlayingVoiceover(IStack& stack)
{
    IFrontEndSound* sound = m_manager.Host().Sound();
    // Without a sound manager the script gets false. The one pushed value matches the returned 1;
    // methods that push nothing return 0.
    stack.PushBool(sound && sound->VoiceoverPlaying());
    return 1;
}

// ---- lighting -------------------------------------------------------------------------------------------

int CFrontEndCallBack::AlienFX_ColourAllLights(IStack& stack)
{
    const uint32_t colour = popColour(stack);
    float fade = 0;
    stack.PopScalar(fade);
    if (AlienwareFX::CLightFX* lights = m_manager.Host().Lighting()) lights->PushSolid(colour, fade);
    return 0;
}

int CFrontEndCallBack::AlienFX_WaveAllLights(IStack& stack)
{
    // Two statements fix which colour is popped first; written as two arguments of one call, their
    // order would be unspecified.
    const uint32_t a = popColour(stack);
    const uint32_t b = popColour(stack);
    float period = 0;
    int32_t count = 0;
    stack.PopScalar(period).PopS32(count);
    if (AlienwareFX::CLightFX* lights = m_manager.Host().Lighting()) lights->PushWave(a, b, period, count);
    return 0;
}

int CFrontEndCallBack::AlienFX_PulseAllLights(IStack& stack)
{
    // Counted before the first pop, since the count picks the form: 4 + 4 + 3 = 11 values for two
    // colours, 4 + 3 = 7 for one.
    const int arguments = stack.Size();
    const uint32_t a = popColour(stack);
    uint32_t b = 0;
    if (arguments == 11) b = popColour(stack);
    float rise = 0, period = 0;
    int32_t count = 0;
    stack.PopScalar(rise).PopScalar(period).PopS32(count);
    AlienwareFX::CLightFX* lights = m_manager.Host().Lighting();
    if (!lights) return 0;
    // Any other count starts no effect. The two calls order their arguments differently: the
    // one-colour form takes the count before the times.
    if (arguments == 11) lights->PushPulse(a, b, rise, period, count);
    else if (arguments == 7) lights->PushPulseFromCurrent(a, count, rise, period);
    return 0;
}

int CFrontEndCallBack::AlienFX_PopEffect(IStack&)
{
    if (AlienwareFX::CLightFX* lights = m_manager.Host().Lighting()) lights->PopOne();
    return 0;
}

int CFrontEndCallBack::AlienFX_PopAllEffects(IStack&)
{
    if (AlienwareFX::CLightFX* lights = m_manager.Host().Lighting()) lights->PopAll();
    return 0;
}
