// Platform:		PC_DX9

// Declare the samplers
sampler2D SAMPLER_0 : register(s9);
// Now the output Structure
#define ApplyMatrix(v,m) mul((m),(v))
#define ApplyTranspose(v,m) mul((v),(m))
#define qvM43 float4x3
#define qvM34 float3x4
// ViewportInfo[0] == { Viewport->width, Viewport->height, Viewport->near, Viewport->far }
// ViewportInfo[1] == { 1.0/Viewport->width, 1.0/Viewport->height, 1.0/Viewport->near, 1.0/Viewport->far }
float4 ViewportInfo[2] : register( c0 );
struct _light_0_struct
{
	float4	col;
	float4	pos;
	float4	shadow_info;
};
_light_0_struct light_0 : register( c2 );
struct _light_1_struct
{
	float4	col;
	float4	dir;
	float4	shadow_info;
	float4	split_planes;
	float4	gobo_info;
};
_light_1_struct light_1 : register( c5 );
struct _light_2_struct
{
	float4	col;
	float4	pos;
	float4	dir;
	float4	shadow_info;
	float4	gobo_info;
};
_light_2_struct light_2 : register( c10 );
qvM43 ModelToWorld : register( c15 );
float4 AmbientLightColour : register( c18 );
float4 EmissiveLightColour : register( c19 );
sampler SAMPLER_SSAO : register(s0);
sampler SAMPLER_shadow0_0 : register(s1);
sampler2D texSAMPLER_shadow0_0 : register(s1);
sampler SAMPLER_shadow1_0 : register(s2);
sampler2D texSAMPLER_shadow1_0 : register(s2);
sampler SAMPLER_shadow1_1 : register(s3);
sampler2D texSAMPLER_shadow1_1 : register(s3);
sampler SAMPLER_shadow1_2 : register(s4);
sampler2D texSAMPLER_shadow1_2 : register(s4);
sampler SAMPLER_shadow1_3 : register(s5);
sampler2D texSAMPLER_shadow1_3 : register(s5);
sampler SAMPLER_gobo1 : register(s6);
sampler SAMPLER_shadow2_0 : register(s7);
sampler2D texSAMPLER_shadow2_0 : register(s7);
sampler SAMPLER_gobo2 : register(s8);
struct PS_IN
{
	half4 Diffuse : COLOR0;
	float2 Texcoords : TEXCOORD0;
	float3 WorldPos : TEXCOORD1;
	float4 GOBO_coords1 : TEXCOORD2;
	float4 ShadowSpaceVertexPos0 : TEXCOORD3;
	float4 ShadowSpaceVertexPos1 : TEXCOORD4;
	float4 ShadowSpaceVertexPos2 : TEXCOORD5;
	float4 ShadowSpaceVertexPos3 : TEXCOORD6;
	float4 ShadowSpaceVertexPos4 : TEXCOORD7;
	float4 ShadowSpaceVertexPos5 : TEXCOORD8;
	float2 VPOS : VPOS;
	float3 ModelSpaceNormal : TEXCOORD9;
	float3 WorldSpaceNormal : TEXCOORD10;
};
struct PS_OUT
{
	float4 RT0	: COLOR0;
};
#include <HLSL_Lighting.h>
float2 Get2DTexCoord( int pIndex, PS_IN In )
{
	if( pIndex == 0 ) return In.Texcoords.xy;
	return 0;
}
float2 GetScreenPos( PS_IN In ){ return In.VPOS.xy*ViewportInfo[1].xy; }
float4 DoFog( float4 pColour, PS_IN In )
{
	return pColour;
}
PS_OUT DoFog( PS_OUT pOut, PS_IN In )
{
	pOut.RT0 = DoFog( pOut.RT0, In );
	return pOut;
}
float4 GetWorldLightDir( int pIndex, PS_IN In )
{
	if(pIndex== 1 ) return light_1.dir;
	if(pIndex== 2 ) return light_2.dir;
	return 0.0f;
}
float4 GetWorldLightPos( int pIndex, PS_IN In )
{
	if(pIndex== 0 ) return light_0.pos;
	if(pIndex== 2 ) return light_2.pos;
	return 0.0f;
}
float4 GetLightColourInfo( int pIndex, PS_IN In )
{
	if(pIndex== 0 ) return light_0.col;
	if(pIndex== 1 ) return light_1.col;
	if(pIndex== 2 ) return light_2.col;
	return 0.0f;
}
float4 GetShadowInfo( int pIndex, PS_IN In )
{
	if(pIndex== 0 ) return light_0.shadow_info;
	if(pIndex== 1 ) return light_1.shadow_info;
	if(pIndex== 2 ) return light_2.shadow_info;
	return 0.0f;
}
float4 GetGoboInfo( int pIndex, PS_IN In )
{
	if(pIndex== 1 ) return light_1.gobo_info;
	if(pIndex== 2 ) return light_2.gobo_info;
	return 0.0f;
}
float3 GetWorldVertexPos( PS_IN In ){ return In.WorldPos; }
float3 GetModelSpaceVertexNormal( PS_IN In ){ return normalize( In.ModelSpaceNormal ); }
float3 GetWorldSpaceVertexNormal( PS_IN In ){ return normalize( In.WorldSpaceNormal ); }
float3 GetAmbientLight( PS_IN In ) { return AmbientLightColour.rgb; }
float3 GetEmissiveLight() { return EmissiveLightColour.rgb; }
float3 GetLightingSpaceVertexPos( PS_IN In ){ return In.WorldPos; }
float3 GetLightingSpaceVertexNormal( PS_IN In ){ return normalize( In.WorldSpaceNormal ); }
float3 GetLightingSpaceLightDir( int pIndex, PS_IN In ){ return -GetWorldLightDir( pIndex, In ).xyz; }
float GetLightDirExtraScalar( int pIndex, PS_IN In ){ return GetWorldLightDir( pIndex, In ).w; }
float3 GetLightingSpaceLightPos( int pIndex, PS_IN In ){ return GetWorldLightPos( pIndex, In ).xyz; }
float GetLightPosExtraScalar( int pIndex, PS_IN In ){ return GetWorldLightPos( pIndex, In ).w; }
float3 GetLightVector( int pIndex, PS_IN In ){ return GetLightingSpaceLightPos( pIndex, In ) - GetLightingSpaceVertexPos( In ); }
struct _LightingInfo
{
	float Opacity;
	float3 Normal;
	float3 DiffuseColour;
	float3 AmbientLight;
	float3 EmissiveLight;
};
_LightingInfo InitLightingInfo()
{
	_LightingInfo li = (_LightingInfo)0;
	li.Opacity = 1.0f;
	return li;
}
int GetNumMapsForLight( int pIndex, PS_IN In )
{
	if(pIndex== 1 ) return 4;
	return 1;
}
float4 GetSplitPlaneForLight( int pIndex, PS_IN In )
{
	if(pIndex== 1 ) return light_1.split_planes;
	return 0.0f;
}
float SampleShadowMap(PS_IN In, float4 pVertex_pos, sampler pShadow_map, sampler2D pTex, float pInv_shadow_res, float pShadow_epsilon)
{
		return (clamp( (pVertex_pos.z-pShadow_epsilon), 0.0, 1.0) <= tex2D(pShadow_map, pVertex_pos.xy).r);
}
bool InShadowMap( float4 pVertex_pos )
{
	float3 p = pVertex_pos.xyz / pVertex_pos.w;
	return all( p.xy >= 0.0f ) && all( p.xy <= 1.0f ) && p.z <= 1.0f;
}
float3 GetShadowfactor( int pIndex, float NdotL, PS_IN In )
{
#define INV_SHADOW_SIZE (GetShadowInfo( pIndex, In ).x)
#define SHADOW_EPSILON (GetShadowInfo( pIndex, In ).y)
	if( pIndex==0 )
	{
		float3 shadow = SampleShadowMap( In, In.ShadowSpaceVertexPos0, SAMPLER_shadow0_0, texSAMPLER_shadow0_0, INV_SHADOW_SIZE, SHADOW_EPSILON );
		return lerp( 1.0 , shadow.rrr, light_0.shadow_info.a );
	}
	if( pIndex==1 )
	{
		float4 planes = GetSplitPlaneForLight( 1, In );
		float3 shadow = 1.0f;
		if( planes.x > 0 && InShadowMap( In.ShadowSpaceVertexPos1 ) )
			shadow = SampleShadowMap( In, In.ShadowSpaceVertexPos1, SAMPLER_shadow1_0, texSAMPLER_shadow1_0, INV_SHADOW_SIZE, SHADOW_EPSILON ) * float3( 1.0f, 0.2f, 0.2f);
		else if( planes.y > 0 && InShadowMap( In.ShadowSpaceVertexPos2 ) )
			shadow = SampleShadowMap( In, In.ShadowSpaceVertexPos2, SAMPLER_shadow1_1, texSAMPLER_shadow1_1, INV_SHADOW_SIZE, SHADOW_EPSILON ) * float3( 0.2, 1.0, 0.2 );
		else if( planes.z > 0 && InShadowMap( In.ShadowSpaceVertexPos3 ) )
			shadow = SampleShadowMap( In, In.ShadowSpaceVertexPos3, SAMPLER_shadow1_2, texSAMPLER_shadow1_2, INV_SHADOW_SIZE, SHADOW_EPSILON ) * float3( 0.2, 0.2, 1.0 );
		else if( planes.w > 0 && InShadowMap( In.ShadowSpaceVertexPos4 ) )
			shadow = SampleShadowMap( In, In.ShadowSpaceVertexPos4, SAMPLER_shadow1_3, texSAMPLER_shadow1_3, INV_SHADOW_SIZE, SHADOW_EPSILON ) * float3( 1.0, 0.2, 1.0 );
		float4 gobo_colour;
			gobo_colour = tex2D( SAMPLER_gobo1, ((In.GOBO_coords1.xy/In.GOBO_coords1.w)*(0.5).xx + (0.5).xx) * GetGoboInfo( 1, In ).xy + GetGoboInfo( 1, In ).zw );
		return gobo_colour.rgb* lerp( 1.0 , shadow.rrr, light_1.shadow_info.a );
	}
	if( pIndex==2 )
	{
		float4 shadow_pos = In.ShadowSpaceVertexPos5;
		shadow_pos.xy = shadow_pos.xy * float2( 0.5, -0.5 ) + shadow_pos.w * ( 0.5 + 0.5 * GetShadowInfo( 2, In ).xy );
		float3 shadow = SampleShadowMap( In, shadow_pos, SAMPLER_shadow2_0, texSAMPLER_shadow2_0, INV_SHADOW_SIZE, SHADOW_EPSILON );
		float4 gobo_colour;
			gobo_colour = tex2D( SAMPLER_gobo2, ((In.ShadowSpaceVertexPos5.xy/In.ShadowSpaceVertexPos5.w)*(0.5).xx + (0.5).xx) * GetGoboInfo( 2, In ).xy + GetGoboInfo( 2, In ).zw );
		return gobo_colour.rgb* lerp( 1.0 , shadow.rrr, light_2.shadow_info.a );
	}
	return 1;
}
float3 GetLightColour( int pIndex, float NdotL, PS_IN In )
{
	float3 attenuation = 1.0f;
	if( pIndex==0 )
	{
		//Point Light
		float3 light_dir = -GetLightVector(0, In );
		light_dir *= GetLightColourInfo( 0, In ).w;
		attenuation = saturate( 1.0f - dot(light_dir, light_dir));
		return GetLightColourInfo( pIndex, In ).rgb * GetShadowfactor( 0, NdotL, In ) * attenuation;
	}
	else if( pIndex==1 )
	{
		//Dir Light
		float3 light_dir = -GetLightVector(1, In );
		light_dir *= GetLightColourInfo( 1, In ).w;
		attenuation = saturate( 1.0f - dot(light_dir, light_dir));
		return GetLightColourInfo( pIndex, In ).rgb * GetShadowfactor( 1, NdotL, In ) * attenuation;
	}
	else if( pIndex==2 )
	{
		//Spot Light
		float3 light_dir = -GetLightVector(2, In );
		light_dir *= GetLightColourInfo( 2, In ).w;
		attenuation = saturate( 1.0f - dot(light_dir, light_dir));
		return GetLightColourInfo( pIndex, In ).rgb * GetShadowfactor( 2, NdotL, In ) * attenuation;
	}
	return 0;
}
float ComputeFresnel( float3 pEye_dir, float3 pNormal, float pR0 )
{
	return pR0 + (1.0f - pR0) * pow( 1.0f - abs( dot( pEye_dir, pNormal ) ), 4.5f );
}
#define DoLighting(a,b) (_DoLighting(a,b).RT0.rgba)
PS_OUT InitialiseOut()
{
	PS_OUT Out;
	Out.RT0 = float4( 0, 0, 0, 1 );
	return Out;
}
PS_OUT _DoLighting( _LightingInfo pLighting_info, PS_IN In )
{
	PS_OUT Out = InitialiseOut();
	float3 diffuse_colour = pLighting_info.DiffuseColour;
	float spec_mask = 1;
	float3 total_diffuse_light = 0;
	//Add a point lights contribution to the total
	{
		float3 light_dir = normalize( GetLightVector( 0, In ) );
		float NdotL = saturate( dot( pLighting_info.Normal, light_dir ) );
		float3 light_colour = GetLightColour( 0, NdotL, In );
		total_diffuse_light += NdotL * light_colour;
	}
	//Add a dir lights contribution to the total
	{
		float3 light_dir = GetLightingSpaceLightDir( 1, In );
		float NdotL = saturate( dot( pLighting_info.Normal, light_dir ) );
		float3 light_colour = GetLightColour( 1, NdotL, In );
		total_diffuse_light += NdotL * light_colour;
	}
	//Add a spot lights contribution to the total
	{
		float3 light_dir = GetLightingSpaceLightDir( 2, In );
		float NdotL = saturate( dot( pLighting_info.Normal, light_dir ) );
		float3 light_colour = GetLightColour( 2, NdotL, In );
		float spot_alpha = dot( light_dir, normalize( GetLightVector( 2, In ) ) );
		light_colour *= saturate( (spot_alpha - GetLightPosExtraScalar( 2, In ) ) * GetLightDirExtraScalar( 2, In ) );
		total_diffuse_light += NdotL * light_colour;
	}
	Out.RT0.rgb += diffuse_colour * total_diffuse_light;
	Out.RT0.rgb += pLighting_info.EmissiveLight;
	Out.RT0.rgb += pLighting_info.AmbientLight * diffuse_colour;
	Out.RT0.a = pLighting_info.Opacity;
	return Out;
}
float GetSoftClipFactor(PS_IN In)
{
	return 1.0f;
}
PS_OUT DoAlphaFog( PS_OUT pOut, PS_IN In ){
	return pOut;
}
PS_OUT ps_main(PS_IN In)
{
	PS_OUT Out;
	float4 out_colour;
	float4 stage_colour = 1.0f;
	half out_alpha;
	float4 in_diffuse = In.Diffuse;
	out_colour = in_diffuse;
	// Do all the texture lookups
	half4 tex0 = half4(tex2D( SAMPLER_0, Get2DTexCoord( 0, In ) ));
	// *** Start doing the 'operations' ***
	out_colour = out_colour.rgba * tex0.rgba;
	// *** Finished doing the 'operations' ***
	_LightingInfo li = InitLightingInfo();
	li.AmbientLight = GetAmbientLight( In );
	li.EmissiveLight = tex0.rgb * GetEmissiveLight();
	li.Normal = GetLightingSpaceVertexNormal( In );
	li.DiffuseColour = out_colour.rgb;
	Out = _DoLighting( li, In );
	Out = DoAlphaFog( Out, In );
	Out = DoFog( Out, In );
	return Out;
}
