-- sparkle: a 2-D particle effect of ours for menus. One emitter scatters small sparks from a
-- 20 x 20 area at 30 a second; each spark grows for a quarter second and fades out over the
-- next three quarters. The menus' particle manager runs this through "pms" when a particle
-- effect part assigns "sparkle".
pms:set_number_of_emitters(1)
pms:set_emitter_name(1, 'sparks')
pms:set_emitter_size(1, 20, 20)
pms:set_emitter_emission_rate(1, 30)
pms:set_emitter_number_of_stages(1, 3)
pms:set_emitter_stage_duration(1, 1, 0.25)
pms:set_emitter_stage_alpha(1, 1, 1)
pms:set_emitter_stage_duration(1, 2, 0.75)
pms:set_emitter_stage_alpha(1, 2, 1)
pms:set_emitter_stage_alpha(1, 3, 0)
