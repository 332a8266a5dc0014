// What a game's light graphics preset will change, asked before it is applied: the program
// reads the game's files without writing ("/api/gfx") and the confirmation lists each setting
// with its value now and after, in words a player knows where the setting is a common one.
import { getJSON } from './api';
import type { Confirm } from './catalog';

export interface GfxChange {
  key: string;
  from: string;
  to: string;
}
export interface GfxPreview {
  ok?: false;
  error?: string;
  files?: { path: string; changes: GfxChange[] }[];
  applied?: boolean;
}

// Lower-case setting names without the game's prefix ("setting.", "sg.", Valorant's
// "EAres…SettingName::") -> the name shown.
const friendly: Record<string, string> = {};
const group = (label: string, keys: string[]) => keys.forEach((k) => (friendly[k] = label));
group('Sombras', ['shadowquality', 'shadow_quality', 'videocfg_shadow_quality', 'shadow', 'shadows', 'shadowsenabled', 'shadow_enable', 'shadow_detail', 'cl_globallight_shadow_mode', 'dynamicshadows', 'entityshadows', 'csm_enabled', 'csm_quality_level', 'firstpersonshadows']);
group('Texturas', ['texturequality', 'videocfg_texture_detail', 'texture']);
group('Efeitos', ['effectsquality', 'effectquality', 'particle_quality', 'particlequality', 'videocfg_particle_detail', 'particle_detail', 'particles', 'vfx', 'effects_detail', 'particle_cpu_level']);
group('Antisserrilhado', ['antialiasingquality', 'antialiasing', 'msaa_samples', 'msaa', 'fxaa_enabled', 'txaa_enabled', 'r_dota_fxaa', 'enablefxaa', 'mat_antialias_mode', 'fortantialiasingmethod']);
group('Pós-processamento', ['postprocessquality', 'postfx']);
group('Distância de visão', ['viewdistancequality', 'renderdistance']);
group('Oclusão de ambiente', ['ssao', 'ao', 'r_ssao', 'ssao_enabled', 'videocfg_ao_detail', 'ambientocclusion']);
group('Brilho (bloom)', ['bloom', 'bloomquality', 'r_deferred_specular_bloom']);
group('Sombreamento', ['shadingquality', 'shaderquality', 'shader_quality']);
group('Vegetação', ['foliagequality', 'grassquality', 'enablegrassswaying']);
group('Reflexos', ['reflection', 'reflectionquality', 'desiredreflectionquality']);
group('Sincronização vertical', ['busevsync', 'enablevsync', 'mat_vsync']);
group('Efeitos de lente', ['lenseffects', 'lensflares']);
group('Profundidade de campo', ['dof', 'zoomindof', 'depthoffield', 'lineardepthoffield']);
group('Desfoque de movimento', ['motionblur', 'bmotionblur', 'motionblurstrength']);
group('Filtragem de texturas', ['r_texturefilteringquality', 'texturefiltering', 'anisotropicfiltering', 'mat_forceaniso']);
group('Materiais', ['materialquality']);
group('Detalhes', ['detailquality']);
group('Ambiente', ['environmentquality']);
group('Personagens', ['characterquality']);
group('Modo gráfico', ['graphicsmode', 'fancygraphics']);
group('Nuvens', ['renderclouds']);
group('Luz volumétrica', ['volumetric_lighting', 'volumetric_fog']);
group('Tesselação', ['tessellation']);
group('Água', ['waterquality', 'waterdetail', 'dota_cheap_water']);

group('Detalhe dos efeitos (processador)', ['cpu_level']);
group('Detalhe gráfico (placa de vídeo)', ['gpu_level']);
group('Detalhe das texturas', ['gpu_mem_level']);
group('Contraste dos jogadores', ['boost_player_contrast']);
group('Detalhe dos modelos', ['model_detail']);
group('Marcas de impacto', ['impacts_decals']);
group('Corpos que caem (ragdolls)', ['ragdolls']);
group('Sombras dinâmicas', ['dynamic_spot_shadows']);
group('Qualidade da interface', ['uiquality']);
group('Distorção', ['distortion']);
group('Vinheta', ['vignette']);
group('Efeitos de clima', ['weathereffects']);
group('Transparências', ['transparencysort']);
group('Antisserrilhado dos reflexos', ['reflectionmsaa']);
group('Antisserrilhado (MSAA)', ['msaafragments', 'msaaquality']);
group('Sombras suaves', ['shadow_softshadows']);
group('Sombras de alta resolução', ['ultrashadows_enabled']);
group('Sombras das partículas', ['shadow_particleshadows']);
group('Sombras longas', ['shadow_longshadows']);
group('Distância das sombras', ['shadow_distance']);
group('Neblina volumétrica', ['lighting_fogvolumes']);
group('Carregamento em alta definição em movimento', ['hdstreaminginflight']);
group('Mistura de biomas', ['biomeblendradius']);
group('Sombras em primeira pessoa', ['firstpersonshadows']);

// A setting's value in words where its meaning is plain: on/off, Minecraft's named modes, a
// number in the player's form. Levels stay numbers: each game counts its own (0 is "off" for
// one setting and "normal" for the next).
const onOff = /^(shadowsenabled|ssao_enabled|ragdolls|impacts_decals|dynamic_spot_shadows|volumetric_lighting|boost_player_contrast|bloom|distortion|vignette|enablevsync|mat_vsync|firstpersonshadows|lensflares|zoomindof|lineardepthoffield|dynamicshadows|motionblur|depthoffield|weathereffects|transparencysort|ao|entityshadows|fancygraphics|renderclouds|busevsync|busedynamicresolution|ultrashadows_enabled|shadow_particleshadows|shadow_longshadows|dof|fxaa_enabled|txaa_enabled|lighting_fogvolumes|hdstreaminginflight)$/;
const minecraft: Record<string, string[]> = {
  graphicsmode: ['Rápido', 'Sofisticado', 'Fabuloso'],
  particles: ['Todas', 'Reduzidas', 'Mínimas'],
};

export function valueWord(key: string, value: string): string {
  const bare = key.toLowerCase().replace(/^(setting\.|sg\.|eares[a-z]*settingname::)/, '');
  const v = value.trim();
  if (/^(true|false)$/i.test(v)) return /^true$/i.test(v) ? 'Ligado' : 'Desligado';
  if (minecraft[bare] && /^\d$/.test(v)) return minecraft[bare][Number(v)] ?? v;
  if (onOff.test(bare) && /^[01]$/.test(v)) return v === '1' ? 'Ligado' : 'Desligado';
  if (/^-?\d+(\.\d+)?$/.test(v)) return Number(v).toLocaleString('pt-BR', { maximumFractionDigits: 2 });
  return v;
}

export function settingName(key: string): string {
  const bare = key.toLowerCase().replace(/^(setting\.|sg\.|eares[a-z]*settingname::)/, '');
  return friendly[bare] ?? key;
}

const fileOf = (path: string) => path.slice(path.lastIndexOf('\\') + 1);

// The confirmation of "Gráficos leves": what changes, or why nothing does.
export function gfxConfirm(game: string, p: GfxPreview | null): Confirm {
  const base = { title: `Gráficos leves no ${game}?`, accept: 'Aplicar', foot: 'Um backup de cada arquivo fica ao lado dele; "Restaurar como estava" o devolve. A resolução não muda.' };
  if (!p || !p.files) return { ...base, body: p?.error ? `Não foi possível ver o que muda: ${p.error}` : 'Não foi possível ver o que muda agora.' };
  const many = p.files.length > 1;
  const points = p.files.flatMap((f) =>
    f.changes.map((c) => ({ lead: settingName(c.key), text: `${valueWord(c.key, c.from)} → ${valueWord(c.key, c.to)}${many ? ` (${fileOf(f.path)})` : ''}` })),
  );
  if (points.length === 0) return { ...base, body: 'Nada muda: os gráficos deste jogo já estão no leve.' };
  return { ...base, body: 'O que muda:', points };
}

export async function gfxPreview(id: string): Promise<GfxPreview | null> {
  try {
    return await getJSON<GfxPreview>('/api/gfx', { jogo: id });
  } catch {
    return null;
  }
}
